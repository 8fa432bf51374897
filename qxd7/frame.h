#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace qxd7 {

// The kind bits of Frame::flags. Every transport converts what it delivers to
// these at its edge, so that a frame means the same whichever way it came.
namespace frame_kind {

// A remote frame: no data; dlc is the length it asks for.
constexpr std::uint32_t kRemote = 0x01;
// A 29-bit identifier.
constexpr std::uint32_t kExtended = 0x02;
// Not a frame a node sent but a report of the bus or the adapter (an error
// frame, an adapter status message): id holds the error class, numbered as
// the CAN_ERR_* classes of Linux SocketCAN, and the eight data bytes its
// details.
constexpr std::uint32_t kError = 0x04;

}  // namespace frame_kind

// One classic CAN frame as a plain value. A value-initialised Frame is all
// zero; senders set id, dlc and the first dlc bytes and leave flags and time
// as they are.
struct Frame {
    std::uint32_t id = 0;
    std::uint8_t dlc = 0;
    std::array<std::uint8_t, 8> data{};
    // 0 = classic data frame with a standard identifier; otherwise the
    // frame_kind bits of another kind.
    std::uint32_t flags = 0;
    // When the frame arrived, set by Bus::receive(): the time the kernel gave
    // it on SocketCAN, the program's clock when the transport took it
    // elsewhere. Not read by send().
    std::chrono::system_clock::time_point time{};
};

}  // namespace qxd7
