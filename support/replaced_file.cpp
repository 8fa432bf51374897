#include "replaced_file.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "file_failure.h"
#include "file_identity.h"
#include "system_error.h"

namespace qxd7 {


ReplacedFile::ReplacedFile(const std::string& path, std::string failure_message)
    : path_(path), failure_message_(std::move(failure_message)), replaced_(path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(fs::u8path(path), error))) {
        fs::path target = fs::canonical(fs::u8path(path), error);
        if (!error) {
            replaced_ = target.u8string();
        }
    }
    std::optional<FileKind> kind = file_kind(replaced_);
    if (kind && *kind != FileKind::regular) {
        // A folder is refused here; a device or a pipe is written as it is.
        file_.emplace(replaced_, TextFile::Mode::overwrite, failure_message_);
        return;
    }
    if (kind) {
        // Refused where writing in place would be, as a read-only file is;
        // opened for appending, it stays as it is.
        TextFile(replaced_, TextFile::Mode::append, failure_message_).close();
    }
    temporary_ = text_file::temporary_beside(replaced_);
    file_.emplace(temporary_, TextFile::Mode::create_new, failure_message_);
}

ReplacedFile::~ReplacedFile() {
    if (!committed_) {
        discard();
    }
}

void ReplacedFile::discard() {
    if (file_ && !temporary_.empty()) {
        file_->remove();
    }
    file_.reset();
}

void ReplacedFile::write(const std::string& text) {
    if (!file_) {
        throw FileError(failure_message_);
    }
    try {
        file_->write(text);
    } catch (...) {
        discard();
        throw;
    }
}

void ReplacedFile::finish_writing() {
    if (!file_) {
        throw FileError(failure_message_);
    }
    try {
        if (!temporary_.empty()) {
            file_->sync();  // on the disk before its name is: a crash leaves the old file or the whole new one
        }
        file_->close();
    } catch (...) {
        discard();
        throw;
    }
}

void ReplacedFile::fail_with_last_error() {
    const unsigned long code = last_system_error();
    discard();
    throw FileFailure(failure_message_, code);
}

void ReplacedFile::commit() {
    finish_writing();
    if (!temporary_.empty() && !text_file::replace(temporary_, replaced_)) {
        fail_with_last_error();
    }
    committed_ = true;
    file_.reset();
}

std::string ReplacedFile::commit_new() {
    finish_writing();
    std::optional<std::string> written = replaced_;
    if (!temporary_.empty()) {
        written = text_file::rename_numbered(temporary_, replaced_);
        if (!written) {
            fail_with_last_error();
        }
    }
    committed_ = true;
    file_.reset();
    return *written;
}

}  // namespace qxd7
