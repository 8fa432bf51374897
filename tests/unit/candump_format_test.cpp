#include "qxd7/candump_format.h"

#include <chrono>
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

using qxd7::frame_kind::kError;
using qxd7::frame_kind::kExtended;
using qxd7::frame_kind::kRemote;

Frame with_dlc(Frame frame, std::uint8_t dlc) {
    frame.dlc = dlc;
    return frame;
}

// Frames of every kind, and as the CAN tools write them; reading the text back
// gives the same frame.
struct RoundTrip {
    const char* what;
    Frame frame;
    const char* text;
};

TEST(CandumpFormat, WritesFramesAsTheCanToolsDoAndReadsThemBack) {
    const RoundTrip cases[] = {
        {"request", test_frame(0x001, {0xA0}), "001#A0"},
        {"reply, bytes below 0x10 keep their zero", test_frame(0x101, {0xA0, 0x0A, 0, 0x08, 0xFF, 0, 0, 1}),
         "101#A00A0008FF000001"},
        {"highest standard id", test_frame(0x7FF, {0x12, 0x34}), "7FF#1234"},
        {"no data bytes", test_frame(0x123, {}), "123#"},
        {"extended id", test_frame(0x00000101, {0xA0, 0x77}, kExtended), "00000101#A077"},
        {"highest extended id", test_frame(0x1FFFFFFF, {1}, kExtended), "1FFFFFFF#01"},
        {"remote frame without length", test_frame(0x123, {}, kRemote), "123#R"},
        {"remote frame with length", with_dlc(test_frame(0x123, {}, kRemote), 4), "123#R4"},
        {"extended remote frame", with_dlc(test_frame(0x12345, {}, kExtended | kRemote), 8), "00012345#R8"},
        {"error frame: controller problem",
         test_frame(0x004, {0, 0x04, 0, 0, 0, 0, 0x60, 0x00}, kError), "20000004#0004000000006000"},
        {"error frame: bus error", test_frame(0x088, {0, 0, 0x08, 0x19, 0, 0, 0, 0}, kError),
         "20000088#0000081900000000"},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(qxd7::to_candump(c.frame), c.text) << c.what;
        EXPECT_EQ(describe(qxd7::from_candump(c.text)), describe(c.frame)) << c.what;
    }
}

TEST(CandumpFormat, WritesNoMoreThanEightBytesNorAWrongRemoteLength) {
    Frame long_frame = with_dlc(test_frame(0x101, {1, 2, 3, 4, 5, 6, 7, 8}), 15);
    EXPECT_EQ(qxd7::to_candump(long_frame), "101#0102030405060708");
    EXPECT_EQ(qxd7::to_candump(with_dlc(test_frame(0x101, {}, kRemote), 9)), "101#R");
}

TEST(CandumpFormat, ReadsTheOtherSpellingsTheToolsAccept) {
    EXPECT_EQ(describe(qxd7::from_candump("1ab#0a.FF")), describe(test_frame(0x1AB, {0x0A, 0xFF})));
    EXPECT_EQ(describe(qxd7::from_candump("123#r")), describe(test_frame(0x123, {}, kRemote)));
}

TEST(CandumpFormat, RefusesWhatIsNotAClassicFrameText) {
    const char* const texts[] = {
        "",          "123",        "12#00",          "1234#00",      "800#00",     "123#0",
        "123#0G",    "123#001",    "123#.00",        "123#00.",      "123#R9",     "123#R12",
        "123##100",  "G23#00",     "C0000001#00",    "20000080#R",   "123#000102030405060708",
    };
    for (const char* text : texts) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::from_candump(text); }),
                  std::string("不是 candump 格式的报文：") + text);
    }
}

TEST(CandumpFormat, LineHasSixDecimalSecondsTheInterfaceAndTheFrame) {
    using std::chrono::microseconds;
    std::chrono::system_clock::time_point time(microseconds(1767170000123456LL));
    EXPECT_EQ(qxd7::candump_line(time, "vcan0", "101#A000000800000000"),
              "(1767170000.123456) vcan0 101#A000000800000000");
    std::chrono::system_clock::time_point whole(microseconds(1767170001000000LL));
    EXPECT_EQ(qxd7::candump_line(whole, "pcan0x51", "001#A0"), "(1767170001.000000) pcan0x51 001#A0");

    qxd7::CandumpLine back = qxd7::parse_candump_line("(1767170000.000042) dryrun 20000080#0000000000000000\n");
    EXPECT_EQ(back.microseconds, 1767170000000042LL);
    EXPECT_EQ(back.interface_name, "dryrun");
    EXPECT_EQ(describe(back.frame), describe(test_frame(0x80, {0, 0, 0, 0, 0, 0, 0, 0}, kError)));
    // The latest time whose microseconds fit in 64 bits with any fraction; leading zeros count for nothing.
    EXPECT_EQ(qxd7::parse_candump_line("(9223372036853.999999) vcan0 001#A0").microseconds, 9223372036853999999LL);
    EXPECT_EQ(qxd7::parse_candump_line("(00000000000000000001.000001) vcan0 001#A0").microseconds, 1000001LL);

    const char* const broken[] = {
        "1767170000.000042 vcan0 001#A0",   "(1767170000.42) vcan0 001#A0", "(.000042) vcan0 001#A0",
        "(1767170000.000042) vcan0",         "(1767170000.000042)  001#A0",  "(1767170000.000042) vcan0 001#A0 R",
        "(17671x0000.000042) vcan0 001#A0", "(1767170000.000042) vcan0 001#A",
        // times whose microseconds do not fit in 64 bits
        "(9223372036854.000000) vcan0 001#A0", "(9999999999999.999999) vcan0 001#A0",
        "(18446744073709551617.000000) vcan0 001#A0",
    };
    for (const char* line : broken) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::parse_candump_line(line); }),
                  std::string("不是 candump 格式的记录：") + line);
    }
}

}  // namespace
