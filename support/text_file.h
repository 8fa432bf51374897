#pragma once

// An output file of text written piece by piece, each piece flushed at once,
// so that a crash or Ctrl+C loses nothing already written.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace qxd7 {

class TextFile {
public:
    enum class Mode {
        append,      // kept, written on at its end; created if missing
        overwrite,   // emptied first; created if missing
        keep,        // opened as it is, created if missing; emptied by empty()
        create_new,  // created; fails when the path exists
        // created at path, or at numbered_path(path, 2), 3, … (record_path.h)
        // when a file is there, in one step each: never in place of a file
        create_numbered,
    };

    // path is UTF-8 (handed to Windows as UTF-16). The file is written in
    // binary mode: a "\n" stays one LF byte on every platform. Throws
    // FileFailure(failure_message) when the file cannot be opened; every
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

    // The path as opened (for create_numbered: the one made).
    const std::string& path() const { return path_; }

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

enum class Renamed { done, exists, failed };

// Renames from to to in one step unless a file is at to, which then stays as
// it is (exists): a hard link and the removal of from on POSIX, a rename that
// does not replace on Windows. Of two programs that rename to one name at
// once, one gets it and the other hears exists.
Renamed rename_new(const std::string& from, const std::string& to);

// rename_new to to, or to numbered_path(to, 2), 3, … (record_path.h) while a
// file is there; the path renamed to, or nothing when the rename failed.
std::optional<std::string> rename_numbered(const std::string& from, const std::string& to);

// path + ".1a2b3c4d.tmp": a name beside path that no other run picks at the same time.
std::string temporary_beside(const std::string& path);

// Makes the folders above path that are missing; the system's error when
// one cannot be made.
std::error_code make_folders_above(const std::string& path);

bool remove(const std::string& path);

}  // namespace text_file

}  // namespace qxd7
