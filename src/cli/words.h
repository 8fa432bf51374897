#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The blanks that separate words on a command line, a menu line or a script
// line: space, tab, CR and LF.
bool is_blank(char c);

// The text without leading and trailing blanks.
std::string trim(const std::string& text);

// The next word of line from pos on, pos moved past it; "" at the end.
std::string next_word(const std::string& line, std::size_t& pos);

// The rest of line from pos on as one value: a word, or a text in double
// quotes that may hold blanks (the only quoting of a script, for the value or
// pattern that ends an expect line); "" when nothing is left. Throws
// std::invalid_argument for blanks outside quotes, a quote left open, or
// anything after the closing quote.
std::string final_value(const std::string& line, std::size_t pos);

// The words of a line, split at runs of blanks.
std::vector<std::string> split_words(const std::string& line);
