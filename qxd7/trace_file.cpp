/*
 * Turns traced frames into text in the format chosen from a file name and writes it out. The first
 * frame decides how the file starts, and close() ends it according to whether a frame came.
 */
#include "trace_file.h"

namespace qxd7 {

// format_ is declared before file_, so it exists when the open mode is asked of it.
TraceFile::TraceFile(const std::string& path)
    : format_(trace_format_for(path)),
      file_(path, format_->appends() ? TextFile::Mode::append : TextFile::Mode::keep,
            "无法写入报文记录文件：" + path) {}

TraceFile::TraceFile(const std::string& path, const std::string& named_as)
    : format_(trace_format_for(named_as)),
      file_(path, TextFile::Mode::create_new, "无法写入报文记录文件：" + named_as) {}

TraceFile::~TraceFile() {
    close();
}

void TraceFile::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    try {
        if (started_) {
            file_.write(format_->footer());
            file_.close();
        } else if (!format_->appends() && file_.created()) {
            file_.remove();
        } else {
            file_.close();
        }
    } catch (...) {
        // The run's own outcome is what gets reported (a Ctrl+C that broke the
        // write off, interrupted.h, included).
    }
}

void TraceFile::write(const TracedFrame& frame) {
    std::string text;
    if (!started_) {
        if (!format_->appends()) {
            file_.empty();
        }
        // Set before the write: if that throws, a later write() does not empty the file again.
        started_ = true;
        text = format_->header(frame);
    }
    file_.write(text + format_->line(frame));
}

}  // namespace qxd7
