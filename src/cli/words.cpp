/*
 * Splits lines into words at blanks and reads a closing value that may be quoted. next_word moves
 * the caller's position forward, so a parser can take some words and then hand the same position
 * to final_value.
 */
#include "cli/words.h"

#include <algorithm>
#include <stdexcept>

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    // Stopping at first makes a text of blanks alone come out as "".
    while (last > first && is_blank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

std::string next_word(const std::string& line, std::size_t& pos) {
    while (pos < line.size() && is_blank(line[pos])) {
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) {
        ++pos;
    }
    return line.substr(start, pos - start);
}

std::string final_value(const std::string& line, std::size_t pos) {
    // substr throws std::out_of_range for a start past the end, hence the std::min.
    const std::string rest = trim(line.substr(std::min(pos, line.size())));
    if (rest.empty() || rest[0] != '"') {
        if (rest.find_first_of(" \t") != std::string::npos) {
            throw std::invalid_argument("含空格的值请用双引号括起来：" + rest);
        }
        return rest;
    }
    const std::size_t close = rest.find('"', 1);
    if (close == std::string::npos) {
        throw std::invalid_argument("缺少结尾的双引号：" + rest);
    }
    // There is no escape for a quote: the first one after the opening closes the value, so "a"b"
    // ends up here.
    if (close + 1 != rest.size()) {
        throw std::invalid_argument("双引号之后不能再有内容：" + rest);
    }
    return rest.substr(1, close - 1);
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    // next_word gives "" only at the end of the line, so an empty word can end the loop.
    for (std::string word = next_word(line, pos); !word.empty(); word = next_word(line, pos)) {
        words.push_back(word);
    }
    return words;
}
