/*
 * Checks that TraceBus passes frames to and from the bus it wraps and writes a candump line for
 * each one to a TraceFile. The tests send and receive through it with a ScriptedBus underneath,
 * then read the file back while it is still open, which shows that the lines are not held in a
 * buffer. A sent frame is stamped from the clock given to the bus, a received one keeps the time
 * it arrived with. For a send the order is refusal, line on disk, then transport, and several
 * tests pin one of these steps.
 */
#include "qxd7/trace_bus.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/candump_format.h"
#include "qxd7/pcan_message.h"
#include "scripted_bus.h"
#include "temp_file.h"
#include "thrown.h"

namespace {

using qxd7::Frame;
using qxd7::TraceFile;
using qxd7::TraceBus;
using qxd7_test::describe;
using qxd7_test::ScriptedBus;
using qxd7_test::test_frame;
using qxd7_test::thrown_message;
using SystemTime = std::chrono::system_clock::time_point;
using std::chrono::microseconds;

constexpr std::int64_t kStart = 1767170000000000LL;  // µs since the epoch

// A trace file of its own in the temporary directory, removed afterwards.
class TraceBusTest : public qxd7_test::TempFileTest {
protected:
    // The ending matters: a .log name makes TraceFile write candump lines, while .trc or .asc
    // would choose another format.
    TraceBusTest() : TempFileTest("qxd7_trace_", ".log") {}

    // Reads the file anew at each call. The line ends are dropped, so tests that care about them
    // compare contents() instead.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(contents());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

    // A wall clock that moves 1.5 ms further at every reading.
    TraceBus::Clock stepping_clock() {
        // Counts before it computes, so the first reading is kStart + 1500 µs and the second
        // kStart + 3000. The count lives in the fixture, which the lambda refers to through this
        // and which outlives the buses made in a test body.
        return [this] {
            readings_ += 1;
            return SystemTime(microseconds(kStart + readings_ * 1500));
        };
    }

    int readings_ = 0;
};

// The frame as a transport delivers it: with the time it arrived, µs since the epoch.
Frame arrived(Frame frame, std::int64_t at) {
    frame.time = SystemTime(microseconds(at));
    return frame;
}

TEST_F(TraceBusTest, LogsSentAndReceivedFramesInOrderEachLineOnDiskAtOnce) {
    ScriptedBus inner;
    Frame status_message = test_frame(0x101, {0xA0, 0x77}, qxd7::frame_kind::kExtended);
    Frame error_frame = test_frame(0x004, {0, 0x04, 0, 0, 0, 0, 0, 0}, qxd7::frame_kind::kError);
    // The arrival times the transport gives are the ones written (the clock is read for sent frames only).
    inner.push_reply(arrived(test_frame(0x102, {0xA0, 0, 0, 0, 0, 0, 0, 0}), kStart + 1700));  // another node
    inner.push_reply(arrived(status_message, kStart + 2001));
    inner.push_reply(arrived(error_frame, kStart + 2002));
    inner.push_reply(arrived(test_frame(0x101, {0xA0, 0, 0x10, 0, 0x20, 0, 0, 0}), kStart + 4000));

    TraceFile file(path());
    TraceBus bus(inner, file, "vcan0", stepping_clock());
    bus.send(test_frame(0x001, {0xA0}));
    // Read while file and bus are still alive, so closing the file cannot be what put the line
    // there.
    EXPECT_EQ(contents(), "(1767170000.001500) vcan0 001#A0\n") << "the line is flushed as it is written";

    std::vector<Frame> received;
    Frame frame;
    // Time-out 0 takes what is queued without waiting and ends at the first empty poll. That poll
    // and the one after the loop are the time-outs that must leave no line.
    while (bus.receive(frame, 0)) {
        received.push_back(frame);
    }
    EXPECT_FALSE(bus.receive(frame, 0));
    EXPECT_EQ(received.size(), 4u);
    EXPECT_EQ(describe(received[1]), describe(status_message)) << "frames pass through unchanged";
    EXPECT_EQ(describe(inner.sent), describe(std::vector<Frame>{test_frame(0x001, {0xA0})}));

    // The width of the identifier tells the kinds apart: three digits for a standard frame, eight
    // for an extended one, so 101 and 00000101 are different frames. The error frame carries the
    // flag 0x20000000 on top of its identifier 0x004.
    const std::vector<std::string> expected = {
        "(1767170000.001500) vcan0 001#A0",
        "(1767170000.001700) vcan0 102#A000000000000000",
        "(1767170000.002001) vcan0 00000101#A077",
        "(1767170000.002002) vcan0 20000004#0004000000000000",
        "(1767170000.004000) vcan0 101#A000100020000000",
    };
    EXPECT_EQ(lines(), expected) << "time-outs write nothing";
    for (std::size_t i = 1; i < expected.size(); ++i) {
        qxd7::CandumpLine line = qxd7::parse_candump_line(expected[i]);
        EXPECT_EQ(describe(line.frame), describe(received[i - 1]));
    }
}

TEST_F(TraceBusTest, UsesTheSystemClockByDefault) {
    ScriptedBus inner;
    TraceFile file(path());
    TraceBus bus(inner, file, "dryrun");
    SystemTime before = std::chrono::system_clock::now();
    bus.send(test_frame(0x001, {0xA0}));
    bus.send(test_frame(0x001, {0xA0}));
    SystemTime after = std::chrono::system_clock::now();

    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 2u);
    // Cuts the bounds to whole microseconds, the resolution of the file. Without that, a time
    // taken just before a send could compare as later than its own line.
    auto us = [](SystemTime time) {
        return std::chrono::duration_cast<microseconds>(time.time_since_epoch()).count();
    };
    std::int64_t first = qxd7::parse_candump_line(written[0]).microseconds;
    std::int64_t second = qxd7::parse_candump_line(written[1]).microseconds;
    EXPECT_LE(us(before), first);
    EXPECT_LE(first, second);
    EXPECT_LE(second, us(after));
}

TEST(PcanTraceName, IsTheChannelInLowerCaseHex) {
    EXPECT_EQ(qxd7::pcan_trace_name(0x51), "pcan0x51");
    EXPECT_EQ(qxd7::pcan_trace_name(0x5AB), "pcan0x5ab");
}

TEST_F(TraceBusTest, AFrameTheTransportRefusedIsNotLogged) {
    ScriptedBus inner;
    TraceFile file(path());
    TraceBus bus(inner, file, qxd7::pcan_trace_name(0x51), stepping_clock());
    // 0x080 is 128, one above the highest ID allowed. The line goes to disk before the frame goes
    // out, so a refusal has to come earlier still for the file to stay empty.
    EXPECT_EQ(thrown_message<std::invalid_argument>([&] { bus.send(test_frame(0x080, {0xA0})); }),
              "须使用 ID 1～127 的经典 CAN 标准数据帧");
    EXPECT_EQ(contents(), "");

    // Starts from all zeros, so the bytes not set here are known. The status comes out as an error
    // frame with eight data bytes although LEN is 4.
    qxd7::pcan::Message status{};
    status.MSGTYPE = qxd7::pcan::kMessageStatus;
    status.LEN = 4;
    status.DATA[3] = 0x08;
    inner.push(arrived(qxd7::from_pcan_message(status), kStart + 700));
    Frame frame;
    ASSERT_TRUE(bus.receive(frame, 0));
    // The time is the frame's own 700 µs; a reading of the stepping clock would have given at
    // least 1500.
    EXPECT_EQ(contents(), "(1767170000.000700) pcan0x51 20000080#0000000800000000\n");
}

TEST_F(TraceBusTest, ASentFrameNeverGoesBeforeTheLineBeforeItAReceivedOneKeepsItsTime) {
    ScriptedBus inner;
    std::vector<std::int64_t> times = {kStart + 5000, kStart + 2000, kStart + 7000, kStart + 8000};
    std::size_t next = 0;
    TraceFile file(path());
    // One entry for each of the four sends and no check of the index: if receiving read the clock
    // too, the last send would read past the end.
    TraceBus bus(inner, file, "vcan0", [&] { return SystemTime(microseconds(times[next++])); });
    bus.send(test_frame(0x001, {0xA0}));
    bus.send(test_frame(0x001, {0xA0}));  // the wall clock stepped back
    bus.send(test_frame(0x001, {0xA0}));
    // A frame that arrived before the last send, taken from the queue after it;
    // then a send that the received frame's time does not hold back.
    inner.push(arrived(test_frame(0x101, {0xA0}), kStart + 6000));
    Frame frame;
    ASSERT_TRUE(bus.receive(frame, 0));
    bus.send(test_frame(0x001, {0xA0}));
    // The second send reads 2000 but is written as 5000, the time of the line before it. The
    // received frame keeps 6000 although 7000 is already written, so the file as a whole is not
    // sorted by time.
    const std::vector<std::string> expected = {
        "(1767170000.005000) vcan0 001#A0",
        "(1767170000.005000) vcan0 001#A0",
        "(1767170000.007000) vcan0 001#A0",
        "(1767170000.006000) vcan0 101#A0",
        "(1767170000.008000) vcan0 001#A0",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(TraceBusTest, TheTraceFileIsAppendedTo) {
    {
        // The inner block closes this stream, so the earlier line is on disk before TraceFile
        // opens the same file.
        std::ofstream earlier(path_, std::ios::binary);
        earlier << "(1767160000.000000) vcan0 001#A0\n";
    }
    ScriptedBus inner;
    TraceFile file(path());
    TraceBus bus(inner, file, "vcan0", stepping_clock());
    bus.send(test_frame(0x002, {0xA0}));
    EXPECT_EQ(contents(), "(1767160000.000000) vcan0 001#A0\n(1767170000.001500) vcan0 002#A0\n");
}

TEST_F(TraceBusTest, ThePathIsUtf8) {
    // Changing path_ itself keeps contents() and the removal in TearDown on the new name. If the
    // UTF-8 were taken for another encoding, the trace would land under a different name and the
    // read below would not find it.
    path_ = path_.parent_path() / std::filesystem::u8path("报文记录 " + path_.filename().u8string());
    ScriptedBus inner;
    TraceFile file(path());
    TraceBus bus(inner, file, "vcan0", stepping_clock());
    bus.send(test_frame(0x001, {0xA0}));
    EXPECT_EQ(contents(), "(1767170000.001500) vcan0 001#A0\n");
}

TEST_F(TraceBusTest, AFileThatCannotBeOpenedIsRefusedWithItsPathAsGiven) {
    // Nothing has been created at path() yet, so the folder this file would lie in does not exist
    // and opening it fails.
    std::string missing_directory = path() + "/nowhere/trace.log";
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { TraceFile file(missing_directory); }),
              "无法写入报文记录文件：" + missing_directory);
}

TEST_F(TraceBusTest, EachLineIsOnDiskBeforeItsFrameGoesOutAndStaysWhenTheTransportFails) {
    ScriptedBus inner;
    TraceFile file(path());
    TraceBus bus(inner, file, "vcan0", stepping_clock());
    std::string on_disk_when_sent;
    // Looks at the file from inside the inner bus's send, the one moment that shows the line was
    // there before the frame left.
    inner.on_send = [&](const Frame&) { on_disk_when_sent = contents(); };
    bus.send(test_frame(0x001, {0xA0}));
    EXPECT_EQ(on_disk_when_sent, "(1767170000.001500) vcan0 001#A0\n");

    inner.on_send = [](const Frame&) { throw std::runtime_error("CAN 发送失败：vcan0"); };
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.send(test_frame(0x002, {0xA5})); }),
              "CAN 发送失败：vcan0");
    // The second line has the clock's second reading, 3000 µs, and is not taken back when the send
    // throws.
    EXPECT_EQ(contents(), "(1767170000.001500) vcan0 001#A0\n(1767170000.003000) vcan0 002#A5\n")
        << "the line of the frame the transport failed on stays";
}

TEST_F(TraceBusTest, AFrameWhoseLineCannotBeWrittenIsNotSent) {
    // A device that takes no byte: only where the system has one.
    std::error_code ignored;
    if (!std::filesystem::exists("/dev/full", ignored)) {
        GTEST_SKIP() << "no /dev/full here";
    }
    ScriptedBus inner;
    // Opening the device works and writing to it fails, so the error appears at the first send and
    // not in this constructor.
    TraceFile file("/dev/full");
    TraceBus bus(inner, file, "vcan0", stepping_clock());
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { bus.send(test_frame(0x001, {0xA0})); }),
              "无法写入报文记录文件：/dev/full");
    EXPECT_TRUE(inner.sent.empty()) << "the frame went out without its line";
}

}  // namespace
