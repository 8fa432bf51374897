#pragma once

// A transport that records: it passes every call to the transport it wraps
// and appends each frame it sends or takes to a `candump -L` log.
#include <chrono>
#include <functional>
#include <string>

#include "bus.h"
#include "candump_format.h"
#include "text_file.h"

namespace qxd7 {

// The trace file: path (UTF-8) opened for appending; a failure to open it, or
// any later failure to write it, is std::runtime_error
// "无法写入报文记录文件：" + path as given. Open it before the transport.
TextFile open_trace_file(const std::string& path);

// The name the log gives a PCAN channel: "pcan0x" and the channel handle in
// lower-case hex, as "pcan0x51".
std::string pcan_trace_name(int channel);

class TraceBus : public Bus {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // interface_name: the name the log gives the bus ("vcan0", "pcan0x51",
    // "dryrun"). Refers to inner and file without owning them. clock gives the
    // wall-clock time written on each line.
    TraceBus(Bus& inner, TextFile& file, std::string interface_name, Clock clock = std::chrono::system_clock::now);

    // Writes the frame's line (on disk at once), then hands the frame to inner,
    // so that the trace never lacks a frame that went out: a frame whose line
    // cannot be written (the trace file's std::runtime_error, or Interrupted
    // when Ctrl+C broke the write off) is not sent. A frame that fails
    // require_sendable() gets no line. When inner then throws, its error goes
    // to the caller and the line stays: the file only ever grows, as it may be
    // read while it does, and that last line shows the frame the transport
    // failed on.
    void send(const Frame& frame) override;

    // inner.receive; a frame taken, of whatever kind, gets one line. A time-out
    // or a failure of inner writes nothing.
    bool receive(Frame& frame, int timeout_ms) override;

private:
    void log(const Frame& frame);

    Bus& inner_;
    TextFile& file_;
    std::string interface_name_;
    Clock clock_;
    // A wall clock that steps back is written as the latest time already
    // written, so that the log stays in order for the tools that replay it.
    std::chrono::system_clock::time_point latest_{};
};

}  // namespace qxd7
