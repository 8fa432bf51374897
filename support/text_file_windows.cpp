/*
 * Carries out the text_file operations with the wide C runtime and Win32 calls, after turning each
 * path from UTF-8 into UTF-16. When that conversion yields nothing, the operation reports failure
 * without touching the file system.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "text_file.h"
#include "utf16_windows.h"

namespace qxd7::text_file {

// A path that is not UTF-8 names no file that can be opened.

std::FILE* open(const std::string& path, bool append) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    if (!wide) {
        return nullptr;
    }
    // Shared for reading and writing, so that the file can be watched while it grows.
    return _wfsopen(wide->c_str(), append ? L"ab" : L"wb", _SH_DENYNO);
}

std::FILE* create_new(const std::string& path) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    int descriptor = -1;
    // _O_EXCL makes the call fail if the name exists, and _O_BINARY keeps "\n" as one byte. The
    // path test stands first, so wide is not dereferenced when empty.
    if (!wide || _wsopen_s(&descriptor, wide->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        // Without a stream nothing else owns the descriptor, so it is closed here.
        _close(descriptor);
    }
    return file;
}

std::FILE* open_for_reading(const std::string& path) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    if (!wide) {
        return nullptr;
    }
    return _wfopen(wide->c_str(), L"rb");
}

bool sync(std::FILE* file) {
    // _commit does not see stdio's buffer; TextFile::sync flushes that beforehand.
    return _commit(_fileno(file)) == 0;
}

bool replace(const std::string& from, const std::string& to) {
    std::optional<std::wstring> wide_from = utf16_from_utf8(from);
    std::optional<std::wstring> wide_to = utf16_from_utf8(to);
    return wide_from && wide_to && MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

Renamed rename_new(const std::string& from, const std::string& to) {
    std::optional<std::wstring> wide_from = utf16_from_utf8(from);
    std::optional<std::wstring> wide_to = utf16_from_utf8(to);
    if (!wide_from || !wide_to) {
        return Renamed::failed;
    }
    // With no flags the move neither replaces an existing file nor falls back to copying to
    // another volume.
    if (MoveFileExW(wide_from->c_str(), wide_to->c_str(), 0) != 0) {
        return Renamed::done;
    }
    // Fetched straight after the failed move, before another call can change it. Only the two
    // "already there" codes let rename_numbered go on to the next number.
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Renamed::exists : Renamed::failed;
}

bool remove(const std::string& path) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    return wide && DeleteFileW(wide->c_str()) != 0;
}

}  // namespace qxd7::text_file
