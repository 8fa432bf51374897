#pragma once

// qxd7::Frame ⇄ the kernel's can_frame (Linux SocketCAN). A Frame's flags hold
// the kernel's kind bits (extended, remote, error) as delivered; the
// identifier is masked to the width of its kind.
#include <linux/can.h>

#include <cstring>

#include "frame.h"

namespace qxd7 {

constexpr std::uint32_t kCanKindBits = CAN_EFF_FLAG | CAN_RTR_FLAG | CAN_ERR_FLAG;

inline can_frame to_can_frame(const Frame& frame) {
    can_frame out{};
    out.can_id = frame.id | (frame.flags & kCanKindBits);
    out.can_dlc = frame.dlc;
    std::memcpy(out.data, frame.data.data(), sizeof out.data);
    return out;
}

inline Frame from_can_frame(const can_frame& in) {
    Frame frame{};
    frame.flags = in.can_id & kCanKindBits;
    std::uint32_t mask = (frame.flags & CAN_ERR_FLAG) != 0   ? CAN_ERR_MASK
                         : (frame.flags & CAN_EFF_FLAG) != 0 ? CAN_EFF_MASK
                                                             : CAN_SFF_MASK;
    frame.id = in.can_id & mask;
    frame.dlc = in.can_dlc;
    std::memcpy(frame.data.data(), in.data, frame.data.size());
    return frame;
}

}  // namespace qxd7
