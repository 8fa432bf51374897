/*
 * Wraps a C output stream in an owning pointer and turns a failed open, write, flush or close into
 * an exception.
 */
#include "text_file.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "interrupted.h"

namespace qxd7 {

void TextFile::Closer::operator()(std::FILE* file) const {
    std::fclose(file);
}

TextFile::TextFile(const std::string& path, Mode mode, std::string failure_message)
    : file_(text_file::open(path, mode == Mode::append)), failure_message_(std::move(failure_message)) {
    if (!file_) {
        fail();
    }
}

void TextFile::fail() const {
    throw std::runtime_error(failure_message_);
}

void TextFile::write(const std::string& text) {
    // The null test comes first: after close() a write throws and no null stream reaches fwrite.
    if (!file_ || std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
        std::fflush(file_.get()) != 0) {
        if (file_ && errno == EINTR) {
            std::clearerr(file_.get());  // for whatever the program still writes
            throw Interrupted{};
        }
        fail();
    }
}

void TextFile::close() {
    if (!file_) {
        return;
    }
    // Released first, since fclose ends the stream even when it fails; the deleter must not close
    // it again.
    std::FILE* file = file_.release();
    if (std::fclose(file) != 0) {
        fail();
    }
}

}  // namespace qxd7
