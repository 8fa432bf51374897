/*
 * Carries out the text_file operations with stdio and POSIX calls. Failures come back as result
 * values, not exceptions, and callers look up the reason in errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "text_file.h"

namespace qxd7::text_file {

// The path's bytes go to the system as they are; "e" and O_CLOEXEC: not
// inherited by programs started later.

std::FILE* open(const std::string& path, bool append) {
    return std::fopen(path.c_str(), append ? "abe" : "wbe");
}

std::FILE* create_new(const std::string& path) {
    // O_EXCL makes the existence check and the creation one step, so two programs cannot both make
    // the file; the umask narrows 0666.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        ::close(descriptor);
    }
    return file;
}

std::FILE* open_for_reading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

bool sync(std::FILE* file) {
    // fsync works on the descriptor and does not see stdio's buffer, so the caller flushes first.
    return ::fsync(::fileno(file)) == 0;
}

bool replace(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

Renamed rename_new(const std::string& from, const std::string& to) {
    // link refuses a name that is taken, where rename would replace it.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno == EEXIST ? Renamed::exists : Renamed::failed;
    }
    ::unlink(from.c_str());
    return Renamed::done;
}

bool remove(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

}  // namespace qxd7::text_file
