#include <cstdio>
#include <string>

#include "text_file.h"

namespace qxd7::text_file {

std::FILE* open(const std::string& path, bool append) {
    // The path's bytes go to the system as they are; "e": not inherited by
    // programs started later.
    return std::fopen(path.c_str(), append ? "abe" : "wbe");
}

std::FILE* open_for_reading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

}  // namespace qxd7::text_file
