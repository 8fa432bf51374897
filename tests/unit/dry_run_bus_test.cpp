/*
 * Feeds frames to a DryRunBus that writes into a string stream and compares the whole text of that
 * stream. Frames outside the accepted form must throw and leave the stream empty, accepted ones
 * must each add one exact line, and a receive must report nothing. Each row of the two frame
 * tables gets a fresh stream and bus, so no output carries over from one row to the next.
 */
#include "qxd7/dry_run_bus.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "scripted_bus.h"
#include "thrown.h"

namespace {

using qxd7::Frame;
using qxd7_test::describe;
using qxd7_test::test_frame;
using qxd7_test::thrown_message;

struct Refused {
    const char* what;
    Frame frame;
};

TEST(DryRunBus, RefusesAnythingButAStandardDataFrameToIds1To127AndPrintsNothing) {
    // The data already fills the eight bytes that a classic CAN frame can carry, so only the
    // length set by hand is wrong.
    Frame nine_bytes = test_frame(1, {1, 2, 3, 4, 5, 6, 7, 8});
    nine_bytes.dlc = 9;
    const Refused cases[] = {
        {"dlc 0", test_frame(1, {})},
        {"dlc 9", nine_bytes},
        {"id 0", test_frame(0, {0xA0})},
        {"id 128", test_frame(128, {0xA0})},
        {"flags 2", test_frame(1, {0xA0}, 2)},
    };
    for (const Refused& c : cases) {
        std::ostringstream out;
        qxd7::DryRunBus bus(out);
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { bus.send(c.frame); }),
                  "须使用 ID 1～127 的经典 CAN 标准数据帧")
            << c.what;
        // The exception alone would not show this: a bus that printed first and checked afterwards
        // would leave a line here.
        EXPECT_EQ(out.str(), "") << c.what;
    }
}

struct Printed {
    Frame frame;
    const char* line;
};

// The id is padded to three hex digits and each byte to two, so id 0x12 prints as 0x012 and byte
// 0x04 as 04.
TEST(DryRunBus, PrintsOneLinePerFrame) {
    Frame short_frame = test_frame(0x12, {0xE6, 0x04});
    short_frame.data[2] = 0x55;  // beyond dlc: not printed
    const Printed cases[] = {
        {test_frame(1, {0xA0}), "TX ID=0x001 DLC=1 A0\n"},
        {test_frame(5, {0x0A, 0xFF, 0x00}), "TX ID=0x005 DLC=3 0A FF 00\n"},
        {test_frame(0x7F, {0x00, 0x01, 0x0A, 0x0F, 0x10, 0xAB, 0xFF, 0x7F}), "TX ID=0x07F DLC=8 00 01 0A 0F 10 AB FF 7F\n"},
        {short_frame, "TX ID=0x012 DLC=2 E6 04\n"},
    };
    for (const Printed& c : cases) {
        std::ostringstream out;
        qxd7::DryRunBus bus(out);
        bus.send(c.frame);
        EXPECT_EQ(out.str(), c.line);
    }
}

TEST(DryRunBus, AppendsLinesInSendOrder) {
    std::ostringstream out;
    qxd7::DryRunBus bus(out);
    // Text written by someone else comes first, which shows that the bus adds to the stream and
    // keeps what it holds.
    out << "before\n";
    bus.send(test_frame(3, {0xE6, 0x00}));
    bus.send(test_frame(3, {0xE6, 0x01}));
    EXPECT_EQ(out.str(), "before\nTX ID=0x003 DLC=2 E6 00\nTX ID=0x003 DLC=2 E6 01\n");
}

TEST(DryRunBus, ReceiveReturnsFalseAtOnceAndLeavesTheFrameAlone) {
    std::ostringstream out;
    qxd7::DryRunBus bus(out);
    Frame frame = test_frame(0x123, {1, 2, 3, 4, 5}, 7);
    const std::string before = describe(frame);
    // A receive that waited would hold the test far beyond its ctest time-out.
    for (int timeout_ms : {0, -1, 3600000}) {
        EXPECT_FALSE(bus.receive(frame, timeout_ms));
        EXPECT_EQ(describe(frame), before);
    }
    EXPECT_EQ(out.str(), "");
}

}  // namespace
