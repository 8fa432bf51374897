#pragma once

// An output file written whole when a run ends (the plot of a run; result
// files): the text goes to a temporary file beside it, in the same folder,
// which is renamed over it in one step once it is complete. A full disk, an
// error or a crash therefore never leaves a cut-off file in its place: the
// path holds the old file or the whole new one.
#include <optional>
#include <string>

#include "text_file.h"

namespace qxd7 {

class ReplacedFile {
public:
    // path is UTF-8. Creates the temporary file at once, which shows that the
    // folder can be written before anything else happens; a file already at
    // path must be writable too (a folder is not). Throws
    // std::runtime_error(failure_message) when either fails. A symbolic link
    // at path stays: the file it points to is the one replaced. A device or a
    // pipe at path cannot be replaced and is written as it is.
    ReplacedFile(const std::string& path, std::string failure_message);

    // Removes the temporary file unless commit() succeeded.
    ~ReplacedFile();

    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Appends text to the new content.
    void write(const std::string& text);

    // Writes the new content through to the disk and puts it in place of
    // the file at path. On any failure the temporary file is removed, path
    // keeps what it held, and failure_message is thrown; so is every later
    // write or commit.
    void commit();

    // Puts the new content at path, or at numbered_path(path, 2), 3, … when a
    // file is there (record_path.h), never in place of one, even of a file
    // another program makes at that moment; returns the path written. A
    // device or a pipe at path is written as it is. Fails as commit() does.
    std::string commit_new();

    // The path as given.
    const std::string& path() const { return path_; }

private:
    // Writes the content through to the disk and closes the file.
    void finish_writing();

    [[noreturn]] void fail_with_last_error();

    // Closes and removes the temporary file; later writes and commits fail.
    void discard();

    std::string path_;
    std::string failure_message_;
    std::string replaced_;  // the file put in place of: path, or where a link there points
    std::string temporary_;  // empty when the file is written as it is
    std::optional<TextFile> file_;
    bool committed_ = false;
};

}  // namespace qxd7
