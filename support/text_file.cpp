#include "text_file.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "file_error.h"
#include "interrupted.h"

namespace qxd7 {

namespace {

std::FILE* open_in(const std::string& path, TextFile::Mode mode, bool& created) {
    switch (mode) {
        case TextFile::Mode::append:
            return text_file::open(path, true);
        case TextFile::Mode::overwrite:
            return text_file::open(path, false);
        case TextFile::Mode::keep:
            if (std::FILE* made = text_file::create_new(path)) {
                created = true;
                return made;
            }
            return text_file::open(path, true);  // appending never empties it
        case TextFile::Mode::create_new:
            created = true;
            return text_file::create_new(path);
    }
    return nullptr;
}

}  // namespace

void TextFile::Closer::operator()(std::FILE* file) const {
    std::fclose(file);
}

TextFile::TextFile(const std::string& path, Mode mode, std::string failure_message)
    : path_(path), failure_message_(std::move(failure_message)) {
    file_.reset(open_in(path, mode, created_));
    if (!file_) {
        fail();
    }
}

void TextFile::fail() const {
    throw FileError(failure_message_);
}

void TextFile::write(const std::string& text) {
    if (!file_ || std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
        std::fflush(file_.get()) != 0) {
        if (file_ && errno == EINTR) {
            std::clearerr(file_.get());  // for whatever the program still writes
            throw Interrupted{};
        }
        fail();
    }
}

void TextFile::empty() {
    file_.reset();  // closed first: Windows may refuse a second handle
    file_.reset(text_file::open(path_, false));
    if (!file_) {
        fail();
    }
}

void TextFile::sync() {
    if (!file_ || std::fflush(file_.get()) != 0 || !text_file::sync(file_.get())) {
        fail();
    }
}

void TextFile::close() {
    if (!file_) {
        return;
    }
    std::FILE* file = file_.release();
    if (std::fclose(file) != 0) {
        fail();
    }
}

void TextFile::remove() {
    file_.reset();
    text_file::remove(path_);
}

}  // namespace qxd7
