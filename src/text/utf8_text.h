#pragma once

// Texts that came from the drive (its serial number, its version) are bytes;
// the record files must be UTF-8 throughout.
#include <string>

// text with every byte that does not belong to a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string valid_utf8(const std::string& text);
