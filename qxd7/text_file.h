#pragma once

// An output file of text written piece by piece, each piece flushed at once,
// so that a crash or Ctrl+C loses nothing already written.
#include <cstdio>
#include <memory>
#include <string>

namespace qxd7 {

class TextFile {
public:
    enum class Mode {
        append,     // kept, written on at its end; created if missing
        overwrite,  // emptied first; created if missing
    };

    // path is UTF-8 (handed to Windows as UTF-16). The file is written in
    // binary mode: a "\n" stays one LF byte on every platform. Throws
    // std::runtime_error(failure_message) when the file cannot be opened; every
    // later failure (a write, a flush, the close) throws the same message.
    TextFile(const std::string& path, Mode mode, std::string failure_message);

    // Writes text and flushes it to the system. Throws Interrupted
    // (interrupted.h) when a signal broke the write off: a pipe or terminal
    // that did not take it, then Ctrl+C. What was not written is lost; the
    // file can be written on.
    void write(const std::string& text);

    // Closes the file; a failure to write out what was left throws. Later
    // writes throw too. The destructor closes silently.
    void close();

private:
    struct Closer {
        void operator()(std::FILE* file) const;
    };

    [[noreturn]] void fail() const;

    std::unique_ptr<std::FILE, Closer> file_;
    std::string failure_message_;
};

namespace text_file {

// Opening a file named by the user; one implementation per platform. path is
// UTF-8 (handed to Windows as UTF-16); the file is opened in binary mode. Null
// on failure, also for a path the platform cannot take.

// For writing, appending or truncating.
std::FILE* open(const std::string& path, bool append);

// For reading.
std::FILE* open_for_reading(const std::string& path);

}  // namespace text_file

}  // namespace qxd7
