/*
 * Hands the path's bytes to fopen unchanged, with no check for UTF-8.
 */
#include "file_open.h"

std::FILE* open_for_reading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}
