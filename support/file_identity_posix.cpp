/*
 * Looks a path up with stat and reads from the result either the device and inode pair or the kind
 * of file. Each query looks anew, so two calls can see different states of the disk.
 */
#include <sys/stat.h>

#include "file_identity.h"

namespace qxd7 {

namespace {

std::optional<struct stat> status_of(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link answers for its target and a dangling one gives
    // nullopt. The cause in errno is not passed on.
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
    auto status = status_of(path);
    if (!status) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status->st_dev), static_cast<std::uint64_t>(status->st_ino)};
}

std::optional<FileKind> file_kind(const std::string& path) {
    auto status = status_of(path);
    if (!status) {
        return std::nullopt;
    }
    return S_ISREG(status->st_mode) ? FileKind::regular : S_ISDIR(status->st_mode) ? FileKind::folder : FileKind::other;
}

}  // namespace qxd7
