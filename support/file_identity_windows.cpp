#include <windows.h>

#include "file_identity.h"
#include "utf16_windows.h"

namespace qxd7 {

namespace {

// What the system tells of the file at path, looked at through a handle.
struct Facts {
    DWORD type = FILE_TYPE_UNKNOWN;  // of GetFileType
    BY_HANDLE_FILE_INFORMATION information{};
};

std::optional<Facts> facts_of(const std::string& path) {
    std::optional<std::wstring> wide = utf16_from_utf8(path);
    if (!wide) {
        return std::nullopt;
    }
    // No access asked for, every kind of sharing allowed: the look does not
    // get in the way of anyone who has the file open. Backup semantics lets
    // a folder be opened as well.
    HANDLE file = CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    Facts facts;
    facts.type = GetFileType(file);
    BOOL known = facts.type != FILE_TYPE_DISK || GetFileInformationByHandle(file, &facts.information);
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return facts;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
    auto facts = facts_of(path);
    if (!facts || facts->type != FILE_TYPE_DISK) {
        return std::nullopt;  // a device or a pipe has no file index
    }
    const BY_HANDLE_FILE_INFORMATION& information = facts->information;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::optional<FileKind> file_kind(const std::string& path) {
    auto facts = facts_of(path);
    if (!facts) {
        return std::nullopt;
    }
    if (facts->type != FILE_TYPE_DISK) {
        return FileKind::other;
    }
    return (facts->information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder
                                                                                   : FileKind::regular;
}

}  // namespace qxd7
