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
        append,      // kept, written on at its end; created if missing
        overwrite,   // emptied first; created if missing
        keep,        // opened as it is, created if missing; emptied by empty()
        create_new,  // created; fails when the path exists
    };

    // path is UTF-8 (handed to Windows as UTF-16). The file is written in
    // binary mode: a "\n" stays one LF byte on every platform. Throws
    // std::runtime_error(failure_message) when the file cannot be opened; every
    // later failure (a write, a flush, the close) throws the same message.
    TextFile(const std::string& path, Mode mode, std::string failure_message);

    // Whether opening made the file: always for create_new, and for keep
    // when the path did not exist.
    bool created() const { return created_; }

    // Writes text and flushes it to the system. Throws Interrupted
    // (interrupted.h) when a signal broke the write off: a pipe or terminal
    // that did not take it, then Ctrl+C. What was not written is lost; the
    // file can be written on.
    void write(const std::string& text);

    // Empties the file: it is opened anew for overwriting (keep opens it
    // without emptying, so that a command can open all its files before it
    // empties any).
    void empty();

    // Has the system write what it holds of the file through to the disk.
    void sync();

    // Closes the file; a failure to write out what was left throws. Later
    // writes throw too. The destructor closes silently.
    void close();

    // Closes the file, whatever is left unwritten, and removes it.
    void remove();

private:
    struct Closer {
        void operator()(std::FILE* file) const;
    };

    [[noreturn]] void fail() const;

    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::string failure_message_;
    bool created_ = false;
};

namespace text_file {

// Files named by the user; one implementation per platform. path is UTF-8
// (handed to Windows as UTF-16); a file is opened in binary mode. Null or
// false on failure, also for a path the platform cannot take.

// For writing, appending or truncating.
std::FILE* open(const std::string& path, bool append);

// For writing a file made by this call; fails when path exists.
std::FILE* create_new(const std::string& path);

// For reading.
std::FILE* open_for_reading(const std::string& path);

// Writes what the system holds of an open file through to the disk.
bool sync(std::FILE* file);

// Renames from to to in one step, replacing a file at to; both in one folder.
bool replace(const std::string& from, const std::string& to);

bool remove(const std::string& path);

}  // namespace text_file

}  // namespace qxd7
