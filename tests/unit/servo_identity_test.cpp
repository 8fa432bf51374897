// Serial-number and version reads.
#include <chrono>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/servo.h"
#include "support/interrupted.h"
#include "scripted_bus.h"
#include "test_constants.h"
#include "thrown.h"

namespace {

using namespace std::chrono_literals;
using qxd7::Frame;
using qxd7::Servo;
using qxd7_test::describe;
using qxd7_test::ScriptedBus;
using qxd7_test::test_frame;
using qxd7_test::kId;
using qxd7_test::kLongTimeoutMs;
using qxd7_test::kReplyId;
using qxd7_test::kShortTimeoutMs;
using qxd7_test::kTimedOut;
using qxd7_test::thrown_message;

// Expected when a version packet's number is not exactly one above the number before it.
const char* const kBadSequence = "版本数据包缺失或顺序错误";
// Expected when 128 version packets have come and none carried the last flag.
const char* const kTooLong = "版本回复数据过长";

// Text goes in behind the two leading bytes and raises dlc with it, so it may hold at most six
// characters: "zzzzz" gives dlc 7, "zzzzzz" a full frame of 8. Characters are stored as raw bytes,
// zeros included.
Frame with_bytes(std::uint32_t id, std::uint8_t code, std::uint8_t second, const std::string& text,
                 std::uint32_t flags = 0) {
    Frame frame = test_frame(id, {code, second}, flags);
    for (char c : text) {
        frame.data[frame.dlc++] = static_cast<std::uint8_t>(c);
    }
    return frame;
}

// A serial reply carries the command code, the packet's index from 0 and six bytes of the serial
// number.
Frame serial_packet(std::uint8_t index, const std::string& six_bytes) {
    return with_bytes(kReplyId, 0xE6, index, six_bytes);
}

// The low seven bits of control are the packet's number and 0x80 marks the last one, so 0x87 is
// number 7 and ends the sequence.
Frame version_packet(std::uint8_t control, const std::string& text) {
    return with_bytes(kReplyId, 0xF0, control, text);
}

// Queues the five packets of a 30-byte serial number, each answering its own request.
void push_serial(ScriptedBus& bus, const std::string& thirty_bytes, ScriptedBus::Delay delay = 0ms) {
    // With delay 0 all five packets fall due at the first send. A read that emptied the queue
    // again before a later request would therefore lose the packets still waiting.
    for (std::uint8_t i = 0; i < 5; ++i) {
        // Packet 4 starts at offset 24, and substr() throws if the text is shorter than that.
        bus.push_reply(serial_packet(i, thirty_bytes.substr(6u * i, 6)), delay);
    }
}

// The lines describe() gives for the first `count` requests, with indexes counting up from 0.
// Comparing them with bus.sent checks number, order, dlc and padding at once.
std::vector<std::string> serial_requests(int count) {
    std::vector<std::string> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(describe(test_frame(kId, {0xE6, static_cast<std::uint8_t>(i)})));
    }
    return frames;
}

// ---- serial number ------------------------------------------------------------

TEST(SerialNumber, AsksForFivePacketsAndStripsOnlyTrailingZeros) {
    // Zeros at the end span the last two packets; the zeros inside stay.
    const std::string text("QXD7\0SN 2024-0042 A\0B", 21);
    // 21 bytes of text and 9 zeros make 30. Packet 3 carries bytes 18 to 23, so it holds "A", a
    // zero, "B" and three padding zeros; packet 4 is all padding. Cutting at the first zero would
    // give just "QXD7".
    const std::string raw = text + std::string(9, '\0');
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    // Its index is 0, so it would pass as the answer to the first request if the queue were not
    // emptied before sending.
    bus.push(serial_packet(0, "STALE!"));  // waiting before the read: discarded
    push_serial(bus, raw);
    EXPECT_EQ(servo.serial_number(), text);
    EXPECT_EQ(describe(bus.sent), serial_requests(5));
}

// Stripping has to cope with a text in which no byte is left to stop at.
TEST(SerialNumber, ThirtyZeroBytesGiveAnEmptyText) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    push_serial(bus, std::string(30, '\0'));
    EXPECT_EQ(servo.serial_number(), "");
}

// 26 letters, a blank, two digits and 0xFF fill all 30 bytes. Nothing is padding, and the high
// last byte must come through unchanged.
TEST(SerialNumber, FullTextKeepsEveryByte) {
    const std::string raw = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 12\xFF";
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    push_serial(bus, raw);
    EXPECT_EQ(servo.serial_number(), raw);
}

// Frames that arrive while packet 1 is awaited and must be dropped.
std::vector<Frame> foreign_while_waiting_for_packet_1() {
    // Identifier, command and index are right, so only the length check can drop this one.
    Frame short_packet = serial_packet(1, "zzzzz");  // dlc 7
    // Each frame differs from a genuine packet 1 in a single respect: index, length, command,
    // identifier or flags. Leaving out one of those checks lets exactly one of them through.
    return {
        serial_packet(0, "late-0"),                        // late answer to the first request
        short_packet,
        with_bytes(kReplyId, 0xF0, 1, "zzzzzz"),           // another command's reply
        with_bytes(0x10A, 0xE6, 1, "zzzzzz"),              // another drive
        with_bytes(kReplyId, 0xE6, 1, "zzzzzz", 4),        // flags not 0
    };
}

TEST(SerialNumber, DropsStaleAndForeignFramesWhileWaitingForAPacket) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    bus.push_reply(serial_packet(0, "AAAAAA"));
    // The queue is first in, first out, so these are met after packet 0 and before the real packet
    // 1.
    for (const Frame& frame : foreign_while_waiting_for_packet_1()) {
        bus.push_reply(frame);
    }
    for (std::uint8_t i = 1; i < 5; ++i) {
        // Packets 1 to 4 are filled with B, C, D and E, so a lost or swapped packet shows in the
        // joined text.
        bus.push_reply(serial_packet(i, std::string(6, static_cast<char>('A' + i))));
    }
    EXPECT_EQ(servo.serial_number(), "AAAAAABBBBBBCCCCCCDDDDDDEEEEEE");
    EXPECT_EQ(describe(bus.sent), serial_requests(5));
}

TEST(SerialNumber, TimesOutOnAPacketThatNeverComes) {
    ScriptedBus bus;
    Servo servo(bus, kId, kShortTimeoutMs);
    bus.push_reply(serial_packet(0, "AAAAAA"));
    for (const Frame& frame : foreign_while_waiting_for_packet_1()) {
        bus.push_reply(frame);
    }
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.serial_number(); }), kTimedOut);
    // Packet 0 was answered, the request for packet 1 was not, and packets 2 to 4 are never asked
    // for.
    EXPECT_EQ(describe(bus.sent), serial_requests(2)) << "no request after the packet that failed";
    EXPECT_EQ(bus.pending(), 0u);
}

TEST(SerialNumber, AStopSendsNothingMore) {
    // The stop is asked before each request: here it comes with the second reply.
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    push_serial(bus, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    int asked = 0;
    // Asks 1 and 2 return false and let requests 0 and 1 out; ask 3 returns true before request 2.
    // An additional ask anywhere in the read would shift this count.
    EXPECT_THROW(servo.serial_number([&] { return ++asked > 2; }), qxd7::Interrupted);
    EXPECT_EQ(describe(bus.sent), serial_requests(2));
}

TEST(SerialNumber, EachPacketHasItsOwnTimeout) {
    // Every packet comes well inside the time-out, the five together do not.
    ScriptedBus bus;
    // A reply's delay counts from the latest send, so each packet takes 60 ms after its own
    // request. Five take about 300 ms; a single limit of 200 ms for the whole read would run out
    // during the fourth.
    Servo servo(bus, kId, 200);
    push_serial(bus, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 60ms);
    EXPECT_EQ(servo.serial_number(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

// ---- version ----------------------------------------------------------------------

TEST(Version, JoinsASequenceEndedByTheLastFlag) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    bus.push(version_packet(0x80, "stale"));  // waiting before the read: discarded
    // A sequence may begin with any number: here it runs 5, 6, 7, and 0x87 is 7 with the last
    // flag.
    bus.push_reply(version_packet(0x05, "FW 1.2"));
    bus.push_reply(test_frame(kReplyId, {0xF0}));          // dlc 1: dropped, not a packet
    bus.push_reply(with_bytes(0x10A, 0xF0, 0x06, "xx"));   // another drive
    bus.push_reply(with_bytes(kReplyId, 0xF0, 0x06, "xx", 1));  // flags not 0
    bus.push_reply(with_bytes(kReplyId, 0xE6, 0x06, "xx"));     // another command
    bus.push_reply(version_packet(0x06, ".3 bui"));
    bus.push_reply(version_packet(0x87, "ld 7"));
    EXPECT_EQ(servo.version(), "FW 1.2.3 build 7");
    // One request brings the whole version, unlike the serial number, where each packet is asked
    // for.
    EXPECT_EQ(describe(bus.sent), std::vector<std::string>{describe(test_frame(kId, {0xF0}))});
}

// One version read: the packets in order of arrival and the text they must join to. The text is a
// std::string because it may contain a zero byte.
struct VersionCase {
    const char* what;
    std::vector<Frame> packets;
    std::string text;
};

TEST(Version, TextCases) {
    // Texts with zeros are given an explicit length, as a plain literal would end at its first
    // zero. Zeros are stripped from the joined text, not from each packet's place in the sequence:
    // numbers 16 and 17 give "v1", a zero, "x" and "2".
    const VersionCase cases[] = {
        {"single empty last packet", {version_packet(0x80, "")}, ""},
        {"dlc 2 packets count but add nothing",
         {version_packet(0x00, ""), version_packet(0x01, "ab"), version_packet(0x02, ""), version_packet(0x83, "")},
         "ab"},
        {"trailing zeros removed, inner zero kept",
         {version_packet(0x10, std::string("v1\0x", 4)), version_packet(0x91, std::string("2\0\0\0\0\0", 6))},
         std::string("v1\0x2", 5)},
        {"first number 127 may be the last", {version_packet(0xFF, "end")}, "end"},
    };
    for (const VersionCase& c : cases) {
        ScriptedBus bus;
        Servo servo(bus, kId, kLongTimeoutMs);
        for (const Frame& packet : c.packets) {
            bus.push_reply(packet);
        }
        EXPECT_EQ(servo.version(), c.text) << c.what;
    }
}

// Only the low seven bits are compared with the number expected next. After 0x04 comes 5, so 0x84,
// which is 4 with the last flag, is refused; after 127 nothing can follow, so 0x80 is refused too.
TEST(Version, RefusesABrokenSequenceWhenTheBadPacketArrives) {
    // The last packet of each list is out of sequence.
    const std::vector<Frame> cases[] = {
        {version_packet(0x00, "a"), version_packet(0x02, "b")},                            // gap
        {version_packet(0x00, "a"), version_packet(0x01, "b"), version_packet(0x03, "c")},  // later gap
        {version_packet(0x00, "a"), version_packet(0x00, "a")},                            // repeat
        {version_packet(0x04, "a"), version_packet(0x84, "a")},                            // flagged repeat
        {version_packet(0x05, "a"), version_packet(0x84, "b")},                            // going back
        {version_packet(0x7F, "a"), version_packet(0x80, "b")},                            // no wrap after 127
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ScriptedBus bus;
        Servo servo(bus, kId, kLongTimeoutMs);
        for (const Frame& packet : cases[i]) {
            bus.push_reply(packet);
        }
        // Stays in the queue if the error is raised at the bad packet; a read that went on to look
        // for the last flag would take it.
        bus.push_reply(version_packet(0x80, "unread"));
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.version(); }), kBadSequence) << "case " << i;
        EXPECT_EQ(bus.pending(), 1u) << "case " << i;
    }
}

// Numbers run from 0, so count may be at most 128: from i = 128 on, the number itself would set
// the 0x80 bit.
std::vector<Frame> numbered_packets(int count, bool last_flagged) {
    std::vector<Frame> packets;
    for (int i = 0; i < count; ++i) {
        auto control = static_cast<std::uint8_t>(i == count - 1 && last_flagged ? 0x80 | i : i);
        // The fill runs from '!' to 'z', never zero, so no byte can be stripped as padding, and
        // neighbouring packets differ.
        packets.push_back(version_packet(control, std::string(6, static_cast<char>('!' + i % 90))));
    }
    return packets;
}

TEST(Version, Accepts128PacketsWhenTheLastIsFlagged) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    std::string expected;
    for (const Frame& packet : numbered_packets(128, true)) {
        bus.push_reply(packet);
        // Skips the command and control bytes; the other six are text, so 128 packets give 768
        // bytes.
        expected.append(reinterpret_cast<const char*>(packet.data.data()) + 2, 6);
    }
    EXPECT_EQ(servo.version(), expected);
    EXPECT_EQ(expected.size(), 768u);
}

// Number 127 arrives without the last flag, and the read must fail there as too long instead of
// waiting for another packet. The packet left pending shows that it did.
TEST(Version, RefusesA128thPacketWithoutTheLastFlag) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    for (const Frame& packet : numbered_packets(128, false)) {
        bus.push_reply(packet);
    }
    bus.push_reply(version_packet(0x80, ""));  // would be a 129th packet
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.version(); }), kTooLong);
    EXPECT_EQ(bus.pending(), 1u);
}

// Both packets are in order but neither is flagged as last, so the text so far is not returned.
TEST(Version, TimesOutWhenTheSequenceStops) {
    ScriptedBus bus;
    Servo servo(bus, kId, kShortTimeoutMs);
    bus.push_reply(version_packet(0x00, "abc"));
    bus.push_reply(version_packet(0x01, "def"));
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.version(); }), kTimedOut);
}

TEST(Version, TheWholeSequenceSharesOneTimeout) {
    // Each packet comes well inside the time-out of the one before it, but
    // the last one comes after the time-out counted from the request.
    ScriptedBus bus;
    // Only one request is sent, so all three delays count from the same moment. The gaps are 60 ms
    // each, yet the last packet is due at 120 ms, past the limit of 100 ms; a time-out restarted
    // at each packet would accept it.
    Servo servo(bus, kId, 100);
    bus.push_reply(version_packet(0x00, "a"), 0ms);
    bus.push_reply(version_packet(0x01, "b"), 60ms);
    bus.push_reply(version_packet(0x82, "c"), 120ms);
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.version(); }), kTimedOut);
}

}  // namespace
