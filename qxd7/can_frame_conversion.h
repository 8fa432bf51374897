#pragma once

// qxd7::Frame ⇄ the kernel's can_frame (Linux SocketCAN): the kind bits of
// the can_id (extended, remote, error) become the frame_kind bits and back,
// and the identifier is masked to the width of its kind. An error frame's
// class is its identifier, as frame_kind::kError has it.
#include <linux/can.h>

#include <cstring>
#include <utility>

#include "frame.h"

namespace qxd7 {

// frame_kind bit, the can_id flag that stands for it
inline constexpr std::pair<std::uint32_t, canid_t> kCanKindFlags[] = {
    {frame_kind::kExtended, CAN_EFF_FLAG},
    {frame_kind::kRemote, CAN_RTR_FLAG},
    {frame_kind::kError, CAN_ERR_FLAG},
};

inline can_frame to_can_frame(const Frame& frame) {
    can_frame out{};
    out.can_id = frame.id;
    for (const auto& [kind, flag] : kCanKindFlags) {
        if ((frame.flags & kind) != 0) {
            out.can_id |= flag;
        }
    }
    out.can_dlc = frame.dlc;
    std::memcpy(out.data, frame.data.data(), sizeof out.data);
    return out;
}

inline Frame from_can_frame(const can_frame& in) {
    Frame frame{};
    for (const auto& [kind, flag] : kCanKindFlags) {
        if ((in.can_id & flag) != 0) {
            frame.flags |= kind;
        }
    }
    std::uint32_t mask = (in.can_id & CAN_ERR_FLAG) != 0   ? CAN_ERR_MASK
                         : (in.can_id & CAN_EFF_FLAG) != 0 ? CAN_EFF_MASK
                                                           : CAN_SFF_MASK;
    frame.id = in.can_id & mask;
    frame.dlc = in.can_dlc;
    std::memcpy(frame.data.data(), in.data, frame.data.size());
    return frame;
}

}  // namespace qxd7
