#pragma once

// How a frame trace is written down: one writer per file format (the
// candump log, PCAN's TRC, Vector's ASC), chosen once from the file's name.
#include <chrono>
#include <memory>
#include <string>

#include "frame.h"
#include "support/civil_time.h"

namespace qxd7 {

enum class Direction {
    received,  // Rx
    sent,      // Tx
};

// One frame as the trace records it: when it was on the bus, which way it
// went, and the name of the bus ("vcan0", "pcan0x51", "dryrun").
struct TracedFrame {
    Frame frame;
    std::chrono::system_clock::time_point time;
    Direction direction = Direction::received;
    std::string interface_name;
};

class TraceFormat {
public:
    virtual ~TraceFormat() = default;

    // Whether a file of this format is continued at its end (the candump
    // log); the others begin with a header of their own and are written
    // afresh.
    virtual bool appends() const = 0;

    // The text that opens a trace whose first frame is first (nothing for
    // the candump log); called once, before that frame's line.
    virtual std::string header(const TracedFrame& first) = 0;

    // The frame's line, its line end included.
    virtual std::string line(const TracedFrame& frame) = 0;

    // The text that closes the trace (nothing but for ASC).
    virtual std::string footer() const = 0;

protected:
    TraceFormat() = default;
    TraceFormat(const TraceFormat&) = default;
    TraceFormat& operator=(const TraceFormat&) = default;
};

// The format a trace file's name asks for: ".trc" PCAN TRC, ".asc" Vector
// ASC, in either letter case; every other name the candump log.
std::unique_ptr<TraceFormat> trace_format_for(const std::string& path);

// A time as the clock on the wall shows it where the program runs (the
// system's time zone), to the microsecond. The TRC and ASC headers give the
// start of a trace so, as the tools that write them do.
// The local calendar time of a frame, as the TRC and ASC headers show it.
using LocalTime = CalendarTime;

using LocalClock = LocalTime (*)(std::chrono::system_clock::time_point);

LocalTime local_time(std::chrono::system_clock::time_point time);

// Microseconds from start to time, 0 for a time before start: a frame that
// waited in the receive queue while the first line's frame went out is
// written at the start, since the TRC and ASC readers take no negative time.
std::int64_t microseconds_since(std::chrono::system_clock::time_point start,
                                std::chrono::system_clock::time_point time);

// The data bytes a line shows: at most eight (a dlc above 8 counts as 8).
std::size_t shown_length(const Frame& frame);

// The first `count` data bytes as two upper-case hex digits each, one blank
// between them ("A0 00 08").
std::string spaced_bytes(const Frame& frame, std::size_t count);

}  // namespace qxd7
