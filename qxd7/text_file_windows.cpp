#include <share.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "text_file.h"
#include "utf16_windows.h"

namespace qxd7::text_file {

std::FILE* open(const std::string& path, bool append) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    if (!wide) {
        return nullptr;  // not UTF-8: no file of that name can be opened
    }
    // Shared for reading and writing, so that the file can be watched while it grows.
    return _wfsopen(wide->c_str(), append ? L"ab" : L"wb", _SH_DENYNO);
}

std::FILE* open_for_reading(const std::string& path) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    if (!wide) {
        return nullptr;
    }
    return _wfopen(wide->c_str(), L"rb");
}

}  // namespace qxd7::text_file
