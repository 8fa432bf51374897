#pragma once

#include <string>

// Strict number reading for command words and prompt answers: the whole text
// must be the number. C blanks may come before it, as strtoll and strtod
// skip them; nothing may follow it, a blank neither.

// Decimal, or hexadecimal when the text itself starts with [+-]0x (so a
// blank before a hexadecimal number makes it invalid); a leading zero never
// means octal. Throws std::invalid_argument "无效整数：" + text.
int parse_int(const std::string& text);

// strtod's forms, finite values only. Throws std::invalid_argument
// "无效数值：" + text.
double parse_double(const std::string& text);
