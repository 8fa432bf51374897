/*
 * Opens, writes and closes text output on top of the per-platform calls in text_file, and works
 * out the numbered and temporary names used around them. The constructor either ends with an open
 * handle or throws. Later failures go through fail(), which reads the system's last code, except
 * that an interrupted write throws Interrupted. After close() or remove() the handle is gone:
 * write() and sync() throw, a second close() does nothing, and empty() opens the path anew.
 */
#include "text_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

#include "file_failure.h"
#include "file_identity.h"
#include "interrupted.h"
#include "record_path.h"
#include "system_error.h"

namespace qxd7 {

namespace {

std::FILE* create_numbered(std::string& path) {
    const std::string given = path;
    for (int n = 2; n <= 100000; ++n) {
        if (std::FILE* made = text_file::create_new(path)) {
            return made;
        }
        if (!file_kind(path)) {
            return nullptr;  // not there, and yet it could not be made
        }
        // Built from the name as given, not the last one tried; otherwise "a-2.csv" would be
        // followed by "a-2-3.csv".
        path = numbered_path(given, n);
    }
    return nullptr;
}

std::FILE* open_in(std::string& path, TextFile::Mode mode, bool& created) {
    switch (mode) {
        case TextFile::Mode::append:
            return text_file::open(path, true);
        case TextFile::Mode::overwrite:
            return text_file::open(path, false);
        case TextFile::Mode::keep:
            // Trying to create comes first because its success proves that this call made the
            // file; looking first and opening afterwards would leave a gap for another program.
            if (std::FILE* made = text_file::create_new(path)) {
                created = true;
                return made;
            }
            return text_file::open(path, true);  // appending never empties it
        case TextFile::Mode::create_new:
            created = true;
            return text_file::create_new(path);
        case TextFile::Mode::create_numbered:
            created = true;
            return create_numbered(path);
    }
    return nullptr;
}

}  // namespace

void TextFile::Closer::operator()(std::FILE* file) const {
    std::fclose(file);
}

TextFile::TextFile(const std::string& path, Mode mode, std::string failure_message)
    : path_(path), failure_message_(std::move(failure_message)) {
    // open_in takes path_ by reference, so create_numbered can change it to the name really made,
    // which path() and remove() then use.
    file_.reset(open_in(path_, mode, created_));
    if (!file_) {
        fail();
    }
}

void TextFile::fail() const {
    throw FileFailure(failure_message_, last_system_error());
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
    // The stdio buffer has to reach the system first, since text_file::sync covers only what the
    // system already holds.
    if (!file_ || std::fflush(file_.get()) != 0 || !text_file::sync(file_.get())) {
        fail();
    }
}

void TextFile::close() {
    if (!file_) {
        return;
    }
    // Ownership is given up before fclose, which ends the stream even when it fails; otherwise
    // Closer would close it a second time.
    std::FILE* file = file_.release();
    if (std::fclose(file) != 0) {
        fail();
    }
}

void TextFile::remove() {
    file_.reset();
    text_file::remove(path_);
}

std::optional<std::string> text_file::rename_numbered(const std::string& from, const std::string& to) {
    std::string target = to;
    for (int n = 2; n <= 100000; ++n) {
        const Renamed renamed = rename_new(from, target);
        if (renamed == Renamed::done) {
            return target;
        }
        if (renamed == Renamed::failed) {
            break;
        }
        // With "a.csv" and "a-2.csv" taken, the first pass sets "a-2.csv", the second "a-3.csv",
        // and the third renames to it.
        target = numbered_path(to, n);
    }
    return std::nullopt;
}

std::string text_file::temporary_beside(const std::string& path) {
    std::random_device random;
    auto ticks = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()) ^ ticks);
    return path + suffix;
}

std::error_code text_file::make_folders_above(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::u8path(path).parent_path();
    // A bare file name has no parent folder, so there is nothing to make.
    if (folder.empty() || fs::is_directory(folder, error)) {
        return {};
    }
    fs::create_directories(folder, error);
    return error;
}

}  // namespace qxd7
