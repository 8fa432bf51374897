#pragma once

// qxd7::Frame ⇄ the adapter's message record: its message type bits become
// the frame_kind bits and back.
#include <algorithm>
#include <utility>

#include "frame.h"
#include "pcan_basic.h"

namespace qxd7 {

// The error class an adapter's error frame or status message is given: the
// adapter numbers its reports in its own way, and CAN_ERR_BUSERROR is the class
// python-can writes for every error frame it logs and reads back as one.
constexpr std::uint32_t kAdapterReportClass = 0x80;

// frame_kind bit, the message type bit that stands for it; a report
// (frame_kind::kError) is two kinds of message, so it has no row.
inline constexpr std::pair<std::uint32_t, std::uint8_t> kPcanKindBits[] = {
    {frame_kind::kRemote, pcan::kMessageRemote},
    {frame_kind::kExtended, pcan::kMessageExtended},
};

// A report goes out as a status message; only the stand-in library, which
// plays the adapter, hands such frames to a record.
inline pcan::Message to_pcan_message(const Frame& frame) {
    pcan::Message message{};
    message.ID = frame.id;
    unsigned type = (frame.flags & frame_kind::kError) != 0 ? pcan::kMessageStatus : 0;
    for (const auto& [kind, bit] : kPcanKindBits) {
        if ((frame.flags & kind) != 0) {
            type |= bit;
        }
    }
    message.MSGTYPE = static_cast<std::uint8_t>(type);
    message.LEN = frame.dlc;
    std::copy(frame.data.begin(), frame.data.end(), message.DATA);
    return message;
}

// An error frame or status message becomes a report of class
// kAdapterReportClass with the adapter's bytes, eight of them, those at or
// beyond its length 0. The echo and FD marks are no kinds of their own: a
// channel opened for classic CAN gets no FD frames, and echoes only on request.
inline Frame from_pcan_message(const pcan::Message& message) {
    Frame frame{};
    if ((message.MSGTYPE & (pcan::kMessageErrorFrame | pcan::kMessageStatus)) != 0) {
        frame.id = kAdapterReportClass;
        frame.dlc = static_cast<std::uint8_t>(frame.data.size());
        std::copy_n(message.DATA, std::min<std::size_t>(message.LEN, frame.data.size()), frame.data.begin());
        frame.flags = frame_kind::kError;
        return frame;
    }
    frame.id = message.ID;
    frame.dlc = message.LEN;
    std::copy(message.DATA, message.DATA + frame.data.size(), frame.data.begin());
    for (const auto& [kind, bit] : kPcanKindBits) {
        if ((message.MSGTYPE & bit) != 0) {
            frame.flags |= kind;
        }
    }
    return frame;
}

}  // namespace qxd7
