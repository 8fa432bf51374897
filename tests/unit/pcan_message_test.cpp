// qxd7::Frame ⇄ the adapter's message record (qxd7/pcan_message.h). The
// frames are written as candump texts, read back with from_candump.

#include "qxd7/pcan_message.h"

#include <cstdint>
#include <initializer_list>

#include <gtest/gtest.h>

#include "qxd7/candump_format.h"
#include "scripted_bus.h"  // describe

namespace {

using qxd7::Frame;
using qxd7_test::describe;

qxd7::pcan::Message pcan_message(std::uint32_t id, std::uint8_t type, std::initializer_list<std::uint8_t> bytes) {
    qxd7::pcan::Message message{};
    message.ID = id;
    message.MSGTYPE = type;
    for (std::uint8_t byte : bytes) {
        message.DATA[message.LEN++] = byte;
    }
    return message;
}

qxd7::pcan::Message with_length(qxd7::pcan::Message message, std::uint8_t length) {
    message.LEN = length;
    return message;
}

// The adapter's messages of every kind (its message type bits), as frames and
// as the trace writes them: its error frames and status messages become
// reports of class 0x80 with all eight bytes, written as error frames.
struct FromAdapter {
    const char* what;
    qxd7::pcan::Message message;
    const char* text;
};

TEST(PcanMessage, EveryKindOfMessageBecomesTheFrameTheTraceWritesForIt) {
    qxd7::pcan::Message status = pcan_message(0x101, 0x80, {0xA0, 0x77, 0x77});
    status.DATA[5] = 0x55;  // beyond its length: not the frame's
    const FromAdapter cases[] = {
        {"data frame", pcan_message(0x101, 0x00, {0xA0, 1, 2, 3, 4, 5, 6, 7}), "101#A001020304050607"},
        {"remote frame", with_length(pcan_message(0x123, 0x01, {}), 2), "123#R2"},
        {"extended id", pcan_message(0x18FF0001, 0x02, {0xAB}), "18FF0001#AB"},
        {"extended remote frame", pcan_message(0x18FF0001, 0x03, {}), "18FF0001#R"},
        {"adapter status message", status, "20000080#A077770000000000"},
        {"error frame", pcan_message(0x000, 0x40, {0x01, 0x00, 0x10, 0x20}), "20000080#0100102000000000"},
        {"echo of a sent frame: as the frame", pcan_message(0x001, 0x20, {0xA0}), "001#A0"},
    };
    for (const FromAdapter& c : cases) {
        Frame frame = qxd7::from_pcan_message(c.message);
        EXPECT_EQ(qxd7::to_candump(frame), c.text) << c.what;
        EXPECT_EQ(describe(frame), describe(qxd7::from_candump(c.text))) << c.what;
    }
}

TEST(PcanMessage, AFrameGoesToARecordAndBackUnchanged) {
    for (const char* text : {"101#A001020304050607", "123#R2", "18FF0001#R8", "20000080#A077000000000000"}) {
        Frame frame = qxd7::from_candump(text);
        EXPECT_EQ(describe(qxd7::from_pcan_message(qxd7::to_pcan_message(frame))), describe(frame)) << text;
    }
    EXPECT_EQ(qxd7::to_pcan_message(qxd7::from_candump("20000080#A077000000000000")).MSGTYPE,
              qxd7::pcan::kMessageStatus)
        << "a report goes to the record as a status message";
}

}  // namespace
