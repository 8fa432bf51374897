#pragma once

// A transport that records: it passes every call to the transport it wraps
// and writes each frame it sends or takes to the trace file (a candump log,
// a TRC or an ASC file: trace_format.h).
#include <chrono>
#include <functional>
#include <string>

#include "bus.h"
#include "trace_file.h"

namespace qxd7 {

// The name the log gives a PCAN channel: "pcan0x" and the channel handle in
// lower-case hex, as "pcan0x51".
std::string pcan_trace_name(int channel);

class TraceBus : public Bus {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // interface_name: the name the trace gives the bus ("vcan0", "pcan0x51",
    // "dryrun"). Refers to inner and file without owning them. clock gives the
    // wall-clock time of each frame sent.
    TraceBus(Bus& inner, TraceFile& file, std::string interface_name, Clock clock = std::chrono::system_clock::now);

    // Writes the frame's line (on disk at once), then hands the frame to inner,
    // so that the trace never lacks a frame that went out: a frame whose line
    // cannot be written (the trace file's std::runtime_error, or Interrupted
    // when Ctrl+C broke the write off) is not sent. Its time is therefore the
    // clock's just before it goes out, not the moment the transport puts it
    // on the bus. A frame that fails require_sendable() gets no line. When
    // inner then throws, its error goes to the caller and the line stays: the
    // file only ever grows, as it may be read while it does, and that last
    // line shows the frame the transport failed on.
    void send(const Frame& frame) override;

    // inner.receive; a frame taken, of whatever kind, gets one line with the
    // time the transport gave it (Frame::time: on SocketCAN the kernel's, the
    // one candump shows). A time-out or a failure of inner writes nothing.
    bool receive(Frame& frame, int timeout_ms) override;

private:
    void log(const Frame& frame, std::chrono::system_clock::time_point time, Direction direction);

    Bus& inner_;
    TraceFile& file_;
    std::string interface_name_;
    Clock clock_;
    // A wall clock that steps back gives a sent frame the latest time already
    // written, so that the program's own lines stay in order. A received
    // frame keeps its own time: one that waited in the receive queue while
    // a frame went out has a time before that frame's line.
    std::chrono::system_clock::time_point latest_{};
};

}  // namespace qxd7
