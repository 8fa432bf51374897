#include <share.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text_file.h"

namespace qxd7::text_file {

std::FILE* open(const std::string& path, bool append) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length == 0) {
        return nullptr;  // not UTF-8: no file of that name can be opened
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length) == 0) {
        return nullptr;
    }
    // Shared for reading and writing, so that the file can be watched while it grows.
    return _wfsopen(wide.data(), append ? L"ab" : L"wb", _SH_DENYNO);
}

}  // namespace qxd7::text_file
