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

namespace qxd7 {

// How a transport marks the kind of a received frame in Frame::flags; flags 0
// is a classic data frame with a standard identifier in both.
enum class FlagStyle {
    // The kind bits of the kernel's can_id, unchanged: 0x80000000 extended,
    // 0x40000000 remote, 0x20000000 error frame (id then holds the error class).
    socket_can,
    // The PCAN-Basic message type: 0x01 remote, 0x02 extended, 0x40 error
    // frame, 0x80 adapter status message; other bits (echo, FD) leave the
    // frame written as a classic one.
    pcan,
};

namespace candump {

// The error class written for PCAN error frames and adapter status messages:
// CAN_ERR_FLAG | CAN_ERR_BUSERROR. It is the class python-can writes for every
// error frame it logs, and the one its log reader takes as an error frame. The
// adapter's own bytes follow, eight of them, those at or beyond dlc as 00.
constexpr std::uint32_t kAdapterErrorId = 0x20000080;

constexpr std::uint32_t kExtendedFlag = 0x80000000;  // SocketCAN's CAN_EFF_FLAG
constexpr std::uint32_t kRemoteFlag = 0x40000000;    // CAN_RTR_FLAG
constexpr std::uint32_t kErrorFlag = 0x20000000;     // CAN_ERR_FLAG

}  // namespace candump

// The frame as the CAN tools write it. At most 8 data bytes are written (a
// dlc above 8 counts as 8; a remote frame's dlc above 8 is not written).
std::string to_candump(const Frame& frame, FlagStyle style);

// The frame a text of that form stands for, its kind in FlagStyle::socket_can
// (the notation is SocketCAN's own): 3 digits standard, 8 digits extended
// unless the error flag is set, "R" or "r" with an optional length digit 0..8,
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
    Frame frame;  // kind in FlagStyle::socket_can
};

// Reads back a line of that form (a trailing "\n" or "\r\n" is allowed).
// Throws std::invalid_argument "不是 candump 格式的记录：" + line otherwise.
CandumpLine parse_candump_line(const std::string& line);

}  // namespace qxd7
