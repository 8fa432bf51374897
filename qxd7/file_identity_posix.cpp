/*
 * Identifies a file by its device and inode numbers, so hard links and symbolic links to one file
 * give the same pair.
 */
#include <sys/stat.h>

#include "file_identity.h"

namespace qxd7 {

std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace qxd7
