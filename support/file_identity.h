#pragma once

// What a path names on disk: which file, so that two spellings of one file
// (a relative and an absolute path, "sub/../x", a hard link, a symbolic link,
// a name in other letter case where the system ignores case) compare equal,
// and what kind of file it is. One implementation per platform.
#include <cstdint>
#include <optional>
#include <string>

namespace qxd7 {

struct FileIdentity {
    // POSIX: the device and the inode; Windows: the volume serial number and
    // the file index.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.volume == b.volume && a.index == b.index;
    }
    friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

enum class FileKind {
    regular,
    folder,
    other,  // a device or a pipe: a terminal, /dev/null, NUL
};

// The identity and the kind of the file path (UTF-8) names, through symbolic
// links; nullopt when there is no such file or it cannot be looked at (and,
// on Windows, for the identity of a device or a pipe).
std::optional<FileIdentity> file_identity(const std::string& path);
std::optional<FileKind> file_kind(const std::string& path);

}  // namespace qxd7
