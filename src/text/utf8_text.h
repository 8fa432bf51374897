#pragma once

// Texts that came from the drive (its serial number, its version) or from a
// script are bytes; the record files must be UTF-8 throughout, and patterns
// count characters, not bytes.
#include <cstddef>
#include <string>
#include <vector>

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0
// where none starts: a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF, a sequence cut short.
std::size_t utf8_sequence_length(const std::string& text, std::size_t at);

// text with every byte that does not belong to a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string valid_utf8(const std::string& text);

// The characters of text, each as its bytes; a byte outside any well-formed
// sequence is one character of its own.
std::vector<std::string> utf8_characters(const std::string& text);
