#pragma once

#include <string>
#include <vector>

// The blanks that separate words on a command line, a menu line or a script
// line: space, tab, CR and LF.
bool is_blank(char c);

// The text without leading and trailing blanks.
std::string trim(const std::string& text);

// The words of a line, split at runs of blanks.
std::vector<std::string> split_words(const std::string& line);
