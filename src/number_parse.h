#pragma once

#include <string>

// Strict number reading for command words and prompt answers: the whole text
// must be the number, with no blanks around it.

// Decimal, or hexadecimal when the text itself starts with [+-]0x; a leading
// zero never means octal. Throws std::invalid_argument "无效整数：" + text.
int parse_int(const std::string& text);

// strtod's forms, finite values only. Throws std::invalid_argument
// "无效数值：" + text.
double parse_double(const std::string& text);
