/*
 * Converts the path to UTF-16 in two calls, one to measure and one to fill, then opens it.
 */
#include "file_open.h"

#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

std::FILE* open_for_reading(const std::string& path) {
    // Length -1 counts the terminating null too, so an empty path gives 1 and 0 can only mean
    // failure.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length == 0) {
        return nullptr;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    return _wfopen(wide.data(), L"rb");
}
