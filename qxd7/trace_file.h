#pragma once

// The file a frame trace goes to, in the format its name asks for
// (trace_format_for): every line is on disk as soon as it is written, so
// that a crash leaves every line but perhaps the last whole.
#include <memory>
#include <string>

#include "support/text_file.h"
#include "trace_format.h"

namespace qxd7 {

class TraceFile {
public:
    // Opens path (UTF-8): a candump log to be appended to; a TRC or ASC file
    // as it is, emptied only when its first frame comes, so that a command
    // refused before it sends anything leaves the file as it was (and one
    // made here goes again). Open it before the transport. A failure to open
    // it, or any later failure to write it, is std::runtime_error
    // "无法写入报文记录文件：" + path as given.
    explicit TraceFile(const std::string& path);

    // A trace that named_as (its format, its messages) will hold when the
    // run ends, written meanwhile to the new file at path.
    TraceFile(const std::string& path, const std::string& named_as);

    // Writes the format's closing line (ASC's "End TriggerBlock") once a
    // frame was written, on every ending of the program that unwinds or
    // returns; a failure then goes unreported.
    ~TraceFile();

    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // The frame's line; before the first one, the file is emptied and the
    // format's header written (TRC, ASC).
    void write(const TracedFrame& frame);

    // Whether a frame's line was written.
    bool written() const { return started_; }

    // Writes the closing line as the destructor does and closes the file, so
    // that it can be renamed; a failure goes unreported.
    void close();

private:
    std::unique_ptr<TraceFormat> format_;
    TextFile file_;
    bool started_ = false;
    bool closed_ = false;
};

}  // namespace qxd7
