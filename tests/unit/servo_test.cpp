/*
 * Checks the frames a Servo sends, the replies it accepts, the values it refuses and the scaling
 * between millimetres and raw positions. Traffic tests put a Servo on a scripted bus, queue the
 * frames it will meet, run an operation, then look at what was sent, how often the bus was read
 * and what is still queued. The order in a read matters: it empties the queue, sends its request,
 * then waits. Frames queued with push() are due at once and fall to the emptying, while those from
 * push_reply() become due only after the send. Error texts are compared whole, so rewording one
 * breaks its test.
 */
#include "qxd7/servo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/dry_run_bus.h"
#include "support/interrupted.h"
#include "scripted_bus.h"
#include "test_constants.h"
#include "thrown.h"

namespace {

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

// Expected when 256 waiting frames are taken in a row while the queue is being emptied.
const char* const kBusy = "接收队列繁忙，请停止其他程序的周期查询后重试";

// ---- stroke scale ----------------------------------------------------------

TEST(StrokeScale, MillimetresRoundToTheNearestRawValueHalvesAway) {
    // The scale is 4095 raw steps for 30 mm, so 15 mm is 2047.5 and becomes 2048. 1 mm is 136.5
    // and must become 137; rounding halves to even would give 136, which makes it the case that
    // tells the two rules apart.
    const struct {
        double mm;
        int raw;
    } cases[] = {
        {0.0, 0}, {30.0, 4095}, {15.0, 2048}, {7.5, 1024}, {1.0, 137}, {0.01, 1}, {10.0, 1365},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qxd7::mm_to_raw(c.mm), c.raw) << c.mm << " mm";
    }
}

// The range has to be tested before rounding: 30.001 mm would round to 4095 and -0.001 mm to 0,
// both valid raw values. NaN compares false with both bounds, so a test for "below 0 or above 30"
// alone would let it pass.
TEST(StrokeScale, RefusesMillimetresOutside0To30AndNonFinite) {
    for (double mm : {30.001, -1.0, -0.001, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::mm_to_raw(mm); }), "位移必须在 0～30 mm 范围内")
            << mm;
    }
}

// Raw 2048 is about 15.0037 mm, not 15, because the stroke is divided by 4095 and not by 4096.
TEST(StrokeScale, RawSpans0To30Millimetres) {
    EXPECT_DOUBLE_EQ(qxd7::raw_to_mm(0), 0.0);
    EXPECT_DOUBLE_EQ(qxd7::raw_to_mm(4095), 30.0);
    EXPECT_DOUBLE_EQ(qxd7::raw_to_mm(2048), 2048 * 30.0 / 4095.0);
    EXPECT_NEAR(qxd7::raw_to_mm(1000), 7.326007, 1e-6);
    // The values just outside the range are refused, not clamped to the nearest end.
    for (int raw : {-1, 4096}) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::raw_to_mm(raw); }), "position 范围必须为 0..4095")
            << raw;
    }
}

TEST(StrokeScale, EveryRawValueSurvivesTheRoundTrip) {
    for (int raw = 0; raw <= 4095; ++raw) {
        // One raw step is about 0.0073 mm, so the way back must round; cutting off could land one
        // step low. ASSERT ends the loop at the first mismatch instead of reporting up to 4096 of
        // them.
        ASSERT_EQ(qxd7::mm_to_raw(qxd7::raw_to_mm(raw)), raw);
    }
}

// ---- making a Servo ---------------------------------------------------------

TEST(ServoConstruction, ChecksTheIdFirstThenTheTimeout) {
    // The values lie just outside each bound. The last case breaks both rules and must report the
    // ID, which fixes the order of the checks.
    const struct {
        int id, timeout_ms;
        const char* message;
    } cases[] = {
        {0, 1000, "ID 范围必须为 1..127"},
        {128, 1000, "ID 范围必须为 1..127"},
        {1, 0, "timeout milliseconds 范围必须为 1..3600000"},
        {1, 3600001, "timeout milliseconds 范围必须为 1..3600000"},
        {0, 0, "ID 范围必须为 1..127"},
    };
    ScriptedBus bus;
    for (const auto& c : cases) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { Servo servo(bus, c.id, c.timeout_ms); }), c.message)
            << "id " << c.id << ", timeout " << c.timeout_ms;
    }
}

TEST(ServoConstruction, KeepsValuesAtTheBounds) {
    ScriptedBus bus;
    Servo low(bus, 1, 1);
    Servo high(bus, 127, 3600000);
    // The Servo refers to the caller's bus and does not copy it, so the bus must outlive the
    // Servo.
    EXPECT_EQ(&low.bus, &bus);
    EXPECT_EQ(low.id, 1);
    EXPECT_EQ(low.timeout_ms, 1);
    EXPECT_EQ(high.id, 127);
    EXPECT_EQ(high.timeout_ms, 3600000);
    // Making a Servo causes no traffic: nothing is sent and the queue is not read.
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_EQ(bus.receive_calls, 0);
}

// ---- requests ---------------------------------------------------------------

struct Request {
    const char* what;
    // Runs one operation on a new Servo whose bus has nothing queued.
    std::function<void(Servo&)> run;
    // Compared through describe(), so dlc, flags and the unused zero bytes count as well.
    Frame expected;
};

TEST(ServoRequests, SendExactlyOneFrameWithTheseBytes) {
    // Values go out low byte first. Position 2048 is 0x0800 and is sent as 00 08, speed 2000 is
    // 0x07D0 and is sent as D0 07, current 800 is 0x0320 and is sent as 20 03. PWM is signed
    // 16-bit two's complement, so -1000 is 0xFC18 and is sent as 18 FC.
    const Request cases[] = {
        {"psc", [](Servo& s) { s.move_to(2048, 2000, 800, "psc"); },
         test_frame(kId, {0xAA, 0x00, 0x08, 0xD0, 0x07, 0x20, 0x03, 0x00})},
        {"ps drops the current", [](Servo& s) { s.move_to(2048, 2000, 800, "ps"); },
         test_frame(kId, {0xA1, 0x00, 0x08, 0xD0, 0x07, 0x00, 0x00, 0x00})},
        {"psc upper bounds", [](Servo& s) { s.move_to(4095, 65535, 10000, "psc"); },
         test_frame(kId, {0xAA, 0xFF, 0x0F, 0xFF, 0xFF, 0x10, 0x27, 0x00})},
        {"ps lower bounds", [](Servo& s) { s.move_to(0, 0, 0, "ps"); },
         test_frame(kId, {0xA1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
        {"pwm -1000", [](Servo& s) { s.set_pwm(-1000); }, test_frame(kId, {0xA6, 0x18, 0xFC})},
        {"pwm 500", [](Servo& s) { s.set_pwm(500); }, test_frame(kId, {0xA6, 0xF4, 0x01})},
        {"pwm 0", [](Servo& s) { s.set_pwm(0); }, test_frame(kId, {0xA6, 0x00, 0x00})},
        {"pwm 1000", [](Servo& s) { s.set_pwm(1000); }, test_frame(kId, {0xA6, 0xE8, 0x03})},
        {"clear fault", [](Servo& s) { s.clear_fault(); }, test_frame(kId, {0xA5})},
    };
    for (const Request& c : cases) {
        ScriptedBus bus;
        Servo servo(bus, kId, kLongTimeoutMs);
        c.run(servo);
        EXPECT_EQ(describe(bus.sent), std::vector<std::string>{describe(c.expected)}) << c.what;
        // These operations do not empty the queue before sending either, since that would already
        // count as a receive.
        EXPECT_EQ(bus.receive_calls, 0) << c.what << ": nothing is awaited";
    }
}

TEST(ServoRequests, MakeFrameUsesTheDeviceIdAndZeroesTheRest) {
    ScriptedBus bus;
    Servo servo(bus, 127, kLongTimeoutMs);
    // dlc follows from the number of bytes given, and 127 shows as 0x07F. The frame is only built
    // here, not sent.
    EXPECT_EQ(describe(servo.make_frame({0xE6, 0x03})), "id=0x07F dlc=2 data=E6 03 00 00 00 00 00 00 flags=0");
    EXPECT_EQ(describe(servo.make_frame({1, 2, 3, 4, 5, 6, 7, 8})),
              "id=0x07F dlc=8 data=01 02 03 04 05 06 07 08 flags=0");
}

struct Refusal {
    const char* what;
    // Must throw std::invalid_argument before a frame reaches the bus.
    std::function<void(Servo&)> run;
    const char* message;
};

TEST(ServoRequests, RefuseBadValuesBeforeSendingInCheckOrder) {
    const char* const position = "position 范围必须为 0..4095";
    const char* const speed = "speed 范围必须为 0..65535";
    const char* const current = "current 范围必须为 0..10000";
    const char* const mode = "控制模式必须为 psc（位置速度电流）或 ps（位置速度）";
    const char* const pwm = "PWM 范围必须为 -1000..1000";
    // Each message names the value at fault, so cases with several bad values show the order:
    // position, speed, current, mode. Current is checked in ps mode too, although that frame
    // leaves it out. The mode must match exactly: capitals, an empty text or a blank at the end
    // are refused.
    const Refusal cases[] = {
        {"position -1", [](Servo& s) { s.move_to(-1, 0, 0, "psc"); }, position},
        {"position 4096", [](Servo& s) { s.move_to(4096, 0, 0, "psc"); }, position},
        {"speed -1", [](Servo& s) { s.move_to(0, -1, 0, "psc"); }, speed},
        {"speed 65536", [](Servo& s) { s.move_to(0, 65536, 0, "psc"); }, speed},
        {"current -1", [](Servo& s) { s.move_to(0, 0, -1, "psc"); }, current},
        {"current 10001 in ps", [](Servo& s) { s.move_to(2048, 2000, 10001, "ps"); }, current},
        {"mode PSC", [](Servo& s) { s.move_to(0, 0, 0, "PSC"); }, mode},
        {"mode empty", [](Servo& s) { s.move_to(0, 0, 0, ""); }, mode},
        {"mode ps with blank", [](Servo& s) { s.move_to(0, 0, 0, "ps "); }, mode},
        {"position before speed", [](Servo& s) { s.move_to(4096, 65536, 10001, "x"); }, position},
        {"speed before current", [](Servo& s) { s.move_to(0, 65536, 10001, "x"); }, speed},
        {"current before mode", [](Servo& s) { s.move_to(0, 0, 10001, "x"); }, current},
        {"pwm -1001", [](Servo& s) { s.set_pwm(-1001); }, pwm},
        {"pwm 1001", [](Servo& s) { s.set_pwm(1001); }, pwm},
    };
    for (const Refusal& c : cases) {
        ScriptedBus bus;
        Servo servo(bus, kId, kLongTimeoutMs);
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { c.run(servo); }), c.message) << c.what;
        // A refused command must leave the drive untouched, so the checks have to come before the
        // send.
        EXPECT_TRUE(bus.sent.empty()) << c.what;
    }
}

TEST(ServoRequests, EveryOperationTestsTheIdBeforeSending) {
    const std::function<void(Servo&)> operations[] = {
        [](Servo& s) { s.move_to(0, 0, 0, "psc"); },
        [](Servo& s) { s.set_pwm(0); },
        [](Servo& s) { s.clear_fault(); },
        [](Servo& s) { s.read_status(); },
        [](Servo& s) { s.serial_number(); },
        [](Servo& s) { s.version(); },
        [](Servo& s) { s.make_frame({0xA0}); },
    };
    for (int bad_id : {0, 128}) {
        for (std::size_t i = 0; i < std::size(operations); ++i) {
            ScriptedBus bus;
            Servo servo(bus, kId, kShortTimeoutMs);
            // The id is a public field that can change after construction, so the constructor's
            // check is not enough and each operation must test it again. This holds for
            // make_frame() too, which sends nothing itself.
            servo.id = bad_id;
            EXPECT_EQ(thrown_message<std::invalid_argument>([&] { operations[i](servo); }), "ID 范围必须为 1..127")
                << "operation " << i << ", id " << bad_id;
            EXPECT_TRUE(bus.sent.empty()) << "operation " << i;
        }
    }
}

// ---- status -------------------------------------------------------------------

TEST(ServoStatus, DecodesTheTwelveBitFields) {
    // The position is byte 2 with the low half of byte 3: E8 and 3 give 0x3E8, or 1000. The speed
    // is the high half of byte 3 below byte 4: C and F9 give 0xF9C, which is 3996 - 4096 = -100.
    // The current is byte 5 with the low half of byte 6: 0x0FA, or 250.
    qxd7::Feedback a = Servo::decode_status({0xA0, 0x05, 0xE8, 0xC3, 0xF9, 0xFA, 0x00, 0x00});
    EXPECT_EQ(a.status, 5);
    EXPECT_EQ(a.position, 1000);
    EXPECT_EQ(a.speed, -100);
    EXPECT_EQ(a.current, 250);

    // The same twelve set bits read as 4095 for the position and as -1 for speed and current: the
    // position is unsigned, the other two are signed.
    qxd7::Feedback b = Servo::decode_status({0xAA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.position, 4095);
    EXPECT_EQ(b.speed, -1);
    EXPECT_EQ(b.current, -1);

    // Largest positive and most negative 12-bit values; bits 52..63 ignored.
    qxd7::Feedback c = Servo::decode_status({0xA6, 0xFF, 0x00, 0xF0, 0x7F, 0x00, 0xF8, 0xFF});
    // The status is a whole unsigned byte, so 0xFF is 255 and not -1.
    EXPECT_EQ(c.status, 255);
    EXPECT_EQ(c.position, 0);
    EXPECT_EQ(c.speed, 2047);
    EXPECT_EQ(c.current, -2048);
}

TEST(ServoStatus, SendsTheRequestAndAcceptsEachOfTheThreeReplyCodes) {
    // The request is the same A0 each time; only the first byte of the reply changes. The payload
    // is that of the decoding test above, so 1000 and -100 are expected again.
    for (std::uint8_t code : {0xA0, 0xA6, 0xAA}) {
        ScriptedBus bus;
        Servo servo(bus, kId, kLongTimeoutMs);
        bus.push_reply(test_frame(kReplyId, {code, 0x05, 0xE8, 0xC3, 0xF9, 0xFA, 0x00, 0x00}));
        qxd7::Feedback feedback = servo.read_status();
        EXPECT_EQ(feedback.position, 1000) << int{code};
        EXPECT_EQ(feedback.speed, -100) << int{code};
        EXPECT_EQ(describe(bus.sent), std::vector<std::string>{describe(test_frame(kId, {0xA0}))});
    }
}

// Frames that look like a status reply of device 5 but are not one.
std::vector<Frame> foreign_status_frames() {
    // Each frame differs from a valid reply in identifier, length, first byte or flags alone, so
    // every check has a frame that it must catch by itself. A1 is refused as a reply although it
    // is the first byte of a ps move.
    return {
        test_frame(0x106, {0xA0, 1, 2, 3, 4, 5, 6, 7}),             // another drive's reply
        test_frame(kId, {0xA0, 1, 2, 3, 4, 5, 6, 7}),               // the request identifier
        test_frame(kReplyId, {0xA0, 1, 2, 3, 4, 5, 6}),             // dlc 7
        test_frame(kReplyId, {0xA1, 1, 2, 3, 4, 5, 6, 7}),          // first byte A1
        test_frame(kReplyId, {0xA0, 1, 2, 3, 4, 5, 6, 7}, 2),       // flags not 0
        test_frame(kReplyId, {0xE6, 0, 2, 3, 4, 5, 6, 7}),          // another command's reply
    };
}

TEST(ServoStatus, DropsForeignFramesAndTakesTheReplyBehindThem) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    for (const Frame& frame : foreign_status_frames()) {
        bus.push_reply(frame);
    }
    // Its status is 5 while the foreign frames carry 1 in that place, so taking a wrong frame
    // shows in the result.
    bus.push_reply(test_frame(kReplyId, {0xA6, 0x05, 0xE8, 0xC3, 0xF9, 0xFA, 0x00, 0x00}));
    qxd7::Feedback feedback = servo.read_status();
    EXPECT_EQ(feedback.status, 5);
    EXPECT_EQ(feedback.current, 250);
    EXPECT_EQ(bus.pending(), 0u);
}

TEST(ServoStatus, TimesOutWhenOnlyForeignFramesArrive) {
    ScriptedBus bus;
    Servo servo(bus, kId, kShortTimeoutMs);
    for (const Frame& frame : foreign_status_frames()) {
        bus.push_reply(frame);
    }
    // A foreign frame must neither end the wait nor raise an error of its own; the read goes on
    // until its time runs out.
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.read_status(); }), kTimedOut);
    EXPECT_EQ(bus.pending(), 0u) << "every foreign frame is taken and dropped";
    EXPECT_EQ(bus.sent.size(), 1u);
}

TEST(ServoStatus, TimeOutNamesTheDeviceId) {
    ScriptedBus bus;
    Servo servo(bus, 127, kShortTimeoutMs);
    // The number in the message comes from the Servo, not from a reply, as nothing was queued
    // here.
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.read_status(); }), "等待回复超时，设备 ID：127");
}

TEST(ServoStatus, OnDryRunTimesOut) {
    std::ostringstream out;
    qxd7::DryRunBus bus(out);
    Servo servo(bus, kId, kShortTimeoutMs);
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.read_status(); }), kTimedOut);
    // The request is still written out as text before the wait fails, since a dry run has no drive
    // to answer it.
    EXPECT_EQ(out.str(), "TX ID=0x005 DLC=1 A0\n");
}

TEST(ServoStatus, DiscardsAStaleReplyWaitingBeforeTheRequest) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    // A valid reply in every respect, with status 0x99. Only emptying the queue before the request
    // keeps it from being taken for the answer.
    bus.push(test_frame(kReplyId, {0xA0, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));  // already there
    bus.push_reply(test_frame(kReplyId, {0xA0, 0x05, 0xE8, 0xC3, 0xF9, 0xFA, 0x00, 0x00}));
    EXPECT_EQ(servo.read_status().status, 5);
}

// ---- await_reply and discard_pending ----------------------------------------------

TEST(ServoAwaitReply, ReturnsTheFirstAcceptedFrameWhole) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    bus.push(test_frame(0x200, {1}));
    bus.push(test_frame(0x201, {2, 3}, 4));
    // Stays queued, as the wait ends with the first frame the condition accepts.
    bus.push(test_frame(0x202, {5}));
    Frame got = servo.await_reply(Servo::Clock::now() + std::chrono::seconds(5),
                                  [](const Frame& frame) { return frame.id == 0x201; });
    // The condition alone decides: this frame has a foreign identifier and flags of 4, yet comes
    // back unchanged.
    EXPECT_EQ(describe(got), describe(test_frame(0x201, {2, 3}, 4)));
    EXPECT_EQ(bus.pending(), 1u);
}

TEST(ServoAwaitReply, APassedDeadlineFailsWithoutReceiving) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    bus.push(test_frame(kReplyId, {0xA0}));
    // The deadline is taken just before the call, so it has been reached when the wait looks at
    // it. A frame is ready and the condition would accept it, but the deadline is tested first.
    EXPECT_EQ(thrown_message<std::runtime_error>(
                  [&] { servo.await_reply(Servo::Clock::now(), [](const Frame&) { return true; }); }),
              kTimedOut);
    EXPECT_EQ(bus.receive_calls, 0);
}

TEST(ServoAwaitReply, AnAbandonedWaitGivesUpWithinItsShortSlices) {
    // No reply within a time-out of 5 s: the wait asks abandoned() between
    // receives of at most 10 ms each, and ends at the fourth ask (the queue's
    // emptying before the request looks once more).
    struct ShortestWaits : ScriptedBus {
        // The longest time-out passed to a receive, which shows how long the wait can go without
        // asking abandoned().
        int longest_ms = 0;
        bool receive(Frame& frame, int timeout_ms) override {
            longest_ms = std::max(longest_ms, timeout_ms);
            return ScriptedBus::receive(frame, timeout_ms);
        }
    } bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    int asked = 0;
    // False for the first three asks and true at the fourth, so three slices are waited through
    // before the read gives up.
    servo.abandoned = [&] { return ++asked > 3; };
    EXPECT_THROW(servo.read_status(), qxd7::Interrupted);
    // One look while emptying the queue and three slices make four receives. The request went out
    // once, before the stop, and is not repeated.
    EXPECT_EQ(std::make_tuple(bus.receive_calls, bus.longest_ms, bus.sent.size()), std::make_tuple(1 + 3, 10, std::size_t{1}));
}

TEST(ServoDiscardPending, Drops255WaitingFramesSilently) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    for (int i = 0; i < 255; ++i) {
        bus.push(test_frame(kReplyId, {0xA0}));
    }
    // 255 is the largest number of waiting frames that still passes; the 256th look finds nothing
    // and ends the emptying.
    servo.discard_pending();
    EXPECT_EQ(bus.pending(), 0u);
    EXPECT_EQ(bus.receive_calls, 256) << "255 frames and one empty look";
    EXPECT_TRUE(bus.sent.empty());
}

// The limit keeps the emptying finite: on a bus where frames keep coming, a loop that ran until
// the queue was empty might never reach the request.
TEST(ServoDiscardPending, FailsAsBusyOnThe256thFrameInARow) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    for (int i = 0; i < 300; ++i) {
        bus.push(test_frame(kReplyId, {0xA0}));
    }
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { servo.discard_pending(); }), kBusy);
    // The 256th frame is taken before the failure is raised, so 44 of the 300 remain.
    EXPECT_EQ(bus.pending(), 300u - 256u);
}

// The three operations that wait for an answer.
const std::function<void(Servo&)> reads[] = {
    [](Servo& s) { s.read_status(); },
    [](Servo& s) { s.serial_number(); },
    [](Servo& s) { s.version(); },
};

// At the limit the request still goes out. No reply was queued, so each read then times out, and
// serial_number() has sent just the request for its first packet.
TEST(ServoDiscardPending, EveryReadEmptiesUpTo255FramesThenSends) {
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        ScriptedBus bus;
        Servo servo(bus, kId, kShortTimeoutMs);
        for (int n = 0; n < 255; ++n) {
            // The identifier belongs to no reply, which shows that the emptying takes every frame
            // and not only those meant for this drive.
            bus.push(test_frame(0x300, {0x00}));
        }
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { reads[i](servo); }), kTimedOut) << "read " << i;
        EXPECT_EQ(bus.sent.size(), 1u) << "read " << i;
    }
}

// One frame more than in the test above turns the time-out into the busy error, and it must come
// before the request is sent.
TEST(ServoDiscardPending, EveryReadRefuses256WaitingFramesAndSendsNothing) {
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        ScriptedBus bus;
        Servo servo(bus, kId, kLongTimeoutMs);
        for (int n = 0; n < 256; ++n) {
            bus.push(test_frame(0x300, {0x00}));
        }
        EXPECT_EQ(thrown_message<std::runtime_error>([&] { reads[i](servo); }), kBusy) << "read " << i;
        EXPECT_TRUE(bus.sent.empty()) << "read " << i;
    }
}

}  // namespace
