#pragma once

// One frame as one text of the CAN tools' log format (the frame part of a
// `candump -L` line), and one whole log line.
//
//   123#11223344          standard identifier: 3 hex digits, data bytes
//   12345678#11           extended identifier: 8 hex digits
//   123#R   123#R4        remote frame, its length when it is not 0
//   20000004#0004000000000000
//                         error frame: 0x20000000 | error class, its bytes
//
// Hex digits are upper case; there is no separator between the bytes.
#include <chrono>
#include <cstdint>
#include <string>

#include "frame.h"
#include "trace_format.h"

namespace qxd7 {

// The frame as the CAN tools write it; an error frame (frame_kind::kError) as
// 0x20000000 | its class. At most 8 data bytes are written (a dlc above 8
// counts as 8; a remote frame's dlc above 8 is not written).
std::string to_candump(const Frame& frame);

// The frame a text of that form stands for: 3 digits standard, 8 digits
// extended unless the error flag is set (then an error frame, its class the
// rest of the identifier), "R" or "r" with an optional length digit 0..8,
// hex digits of either case, optional "." between bytes. Throws
// std::invalid_argument "不是 candump 格式的报文：" + text for anything else,
// CAN FD frames ("##") included.
Frame from_candump(const std::string& text);

// One line of a `candump -L` log, without its line feed:
// "(" seconds since the epoch "." 6 digits ") " interface " " frame text.
std::string candump_line(std::chrono::system_clock::time_point time, const std::string& interface_name,
                         const std::string& frame_text);

struct CandumpLine {
    std::int64_t microseconds = 0;  // since the epoch
    std::string interface_name;
    Frame frame;
};

// Reads back a line of that form (a trailing "\n" or "\r\n" is allowed).
// Throws std::invalid_argument "不是 candump 格式的记录：" + line otherwise,
// also for a time whose microseconds would not fit: its seconds part may be
// at most (INT64_MAX - 999999) / 1000000.
CandumpLine parse_candump_line(const std::string& line);

// The frame trace as a `candump -L` log: one candump_line each, LF ended,
// without a direction (candump writes none); the file is continued.
class CandumpTrace : public TraceFormat {
public:
    bool appends() const override { return true; }
    std::string header(const TracedFrame&) override { return ""; }
    std::string line(const TracedFrame& frame) override;
    std::string footer() const override { return ""; }
};

}  // namespace qxd7
