#pragma once

// qxd7::Frame ⇄ the adapter's message record. A Frame's flags hold the
// message type byte as the adapter delivers it (0 = standard data frame).
#include "frame.h"
#include "pcan_basic.h"

namespace qxd7 {

inline pcan::Message to_pcan_message(const Frame& frame) {
    pcan::Message message{};
    message.ID = frame.id;
    message.MSGTYPE = static_cast<std::uint8_t>(frame.flags);
    message.LEN = frame.dlc;
    for (std::size_t i = 0; i < frame.data.size(); ++i) {
        message.DATA[i] = frame.data[i];
    }
    return message;
}

inline Frame from_pcan_message(const pcan::Message& message) {
    Frame frame{};
    frame.id = message.ID;
    frame.dlc = message.LEN;
    for (std::size_t i = 0; i < frame.data.size(); ++i) {
        frame.data[i] = message.DATA[i];
    }
    frame.flags = message.MSGTYPE;
    return frame;
}

}  // namespace qxd7
