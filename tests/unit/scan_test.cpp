// Scanning a bus: the requests that go out and the replies that count.

#include "qxd7/scan.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_bus.h"
#include "test_constants.h"
#include "thrown.h"

namespace {

using namespace std::chrono_literals;
using qxd7::Frame;
using qxd7::ScanReply;
using qxd7_test::describe;
using qxd7_test::kLongTimeoutMs;
using qxd7_test::kShortTimeoutMs;
using qxd7_test::ScriptedBus;
using qxd7_test::status_reply;
using qxd7_test::test_frame;
using qxd7_test::thrown_message;

const char* const kRange = "扫描范围必须满足 1 ≤ from ≤ to ≤ 127";

// The request to a drive is the single byte 0xA0 sent to an identifier equal to its ID. The frames
// are built here independently of scan_requests(), so the two can be held against each other.
std::vector<std::string> requests(int from, int to) {
    std::vector<std::string> frames;
    for (int id = from; id <= to; ++id) {
        frames.push_back(describe(test_frame(static_cast<std::uint32_t>(id), {0xA0})));
    }
    return frames;
}

// "ID: status position" of each drive found, in the order returned.
std::vector<std::string> found(const std::vector<ScanReply>& replies) {
    std::vector<std::string> lines;
    for (const ScanReply& reply : replies) {
        lines.push_back(std::to_string(reply.id) + ": " + std::to_string(reply.feedback.status) + " " +
                        std::to_string(reply.feedback.position));
    }
    return lines;
}

TEST(ScanRange, AcceptsOnly1ToFromToTo127) {
    // Both ends are tried at and just past their limits, along with a range of one ID and one that
    // runs backwards.
    const struct {
        int from, to;
        bool ok;
    } cases[] = {
        {1, 127, true}, {1, 1, true}, {127, 127, true}, {5, 6, true},
        {0, 5, false},  {5, 4, false}, {1, 128, false}, {128, 128, false}, {-1, 3, false},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(qxd7::check_scan_range(c.from, c.to)) << c.from << ".." << c.to;
            EXPECT_EQ(describe(qxd7::scan_requests(c.from, c.to)), requests(c.from, c.to));
        } else {
            EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::check_scan_range(c.from, c.to); }), kRange)
                << c.from << ".." << c.to;
            // scan() must check the range itself before it touches the bus: nothing is sent, and
            // frames waiting for others are not taken from the queue.
            ScriptedBus bus;
            EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::scan(bus, c.from, c.to, kShortTimeoutMs); }),
                      kRange);
            EXPECT_TRUE(bus.sent.empty());
            EXPECT_EQ(bus.receive_calls, 0) << "the queue is left alone";
        }
    }
}

TEST(Scan, SendsEveryRequestThenReturnsTheDrivesInIdOrder) {
    ScriptedBus bus;
    // Replies in any order, each due after the last request went out.
    bus.push_reply(status_reply(0x114, 0x00, 2000));       // ID 20
    bus.push_reply(status_reply(0x103, 0x10, 1000));       // ID 3, with a status code
    // A drive replies on 0x100 plus its ID, so 0x107 is ID 7. The code 0xAA is accepted beside the
    // usual one because such a frame carries the same feedback.
    bus.push_reply(status_reply(0x107, 0x00, 7, 0xAA));    // ID 7, as the reply to a move
    std::vector<ScanReply> replies = qxd7::scan(bus, 1, 127, kShortTimeoutMs);
    // The replies came as 20, 3, 7, so the order of the result is by ID and not by arrival. Status
    // 0x10 is printed as 16.
    EXPECT_EQ(found(replies), (std::vector<std::string>{"3: 16 1000", "7: 0 7", "20: 0 2000"}));
    EXPECT_EQ(describe(bus.sent), requests(1, 127));
}

TEST(Scan, CountsOnlyStatusRepliesOfTheRangeAndEachDriveOnce) {
    ScriptedBus bus;
    // Each frame is one that must not count for the range 5 to 6. Had any of them got through, the
    // result would hold a line besides that of ID 6.
    const Frame noise[] = {
        status_reply(0x104, 0x00, 1),                               // an ID below the range
        status_reply(0x107, 0x00, 1),                               // an ID above it
        test_frame(0x105, {0xA0, 0, 1, 0, 0, 0, 0}),                // 7 bytes
        test_frame(0x105, {0xA1, 0, 1, 0, 0, 0, 0, 0}),             // a code a status read does not take
        test_frame(0x105, {0xA0, 0, 1, 0, 0, 0, 0, 0}, 2),          // not a classic data frame
        test_frame(0x005, {0xA0, 0, 1, 0, 0, 0, 0, 0}),             // a request identifier
        test_frame(0x205, {0xA0, 0, 1, 0, 0, 0, 0, 0}),             // another node
        test_frame(0x80000105, {0xA0, 0, 1, 0, 0, 0, 0, 0}, 2),     // extended identifier
    };
    for (const Frame& frame : noise) {
        bus.push_reply(frame);
    }
    bus.push_reply(status_reply(0x106, 0x00, 600));
    // The first reply wins: position 600 is expected, and 601 neither replaces it nor adds a
    // second entry.
    bus.push_reply(status_reply(0x106, 0x00, 601));  // a second reply of ID 6
    std::vector<ScanReply> replies = qxd7::scan(bus, 5, 6, kShortTimeoutMs);
    EXPECT_EQ(found(replies), std::vector<std::string>{"6: 0 600"});
    EXPECT_EQ(describe(bus.sent), requests(5, 6));
    // As long as an ID is missing the scan goes on reading until the time-out, so all ten frames
    // are consumed.
    EXPECT_EQ(bus.pending(), 0u) << "ID 5 never answered, so every frame was taken and dropped";
}

TEST(Scan, EmptiesTheQueueOnceBeforeSending) {
    ScriptedBus bus;
    // push() queues a frame that is there already, push_reply() one that answers the requests. ID
    // 3 has both and must give the fresh 333; ID 4 has only an old frame and must be absent.
    bus.push(status_reply(0x103, 0x00, 111));  // waiting before the scan: not an answer
    bus.push(status_reply(0x104, 0x00, 111));
    bus.push_reply(status_reply(0x103, 0x00, 333));
    std::vector<ScanReply> replies = qxd7::scan(bus, 3, 4, kShortTimeoutMs);
    EXPECT_EQ(found(replies), std::vector<std::string>{"3: 0 333"});
}

TEST(Scan, ABusyQueueFailsBeforeAnyRequest) {
    ScriptedBus bus;
    // Emptying the queue has a bound, so a bus that keeps filling it cannot hold the scan for
    // ever. With 256 frames waiting the scan gives up with an error, before a request goes out.
    for (int i = 0; i < 256; ++i) {
        bus.push(test_frame(0x200, {0x55}));
    }
    EXPECT_EQ(thrown_message<std::runtime_error>([&] { qxd7::scan(bus, 1, 127, kShortTimeoutMs); }),
              "接收队列繁忙，请停止其他程序的周期查询后重试");
    EXPECT_TRUE(bus.sent.empty());
}

TEST(Scan, AReplyAfterTheTimeOutDoesNotCount) {
    ScriptedBus bus;
    bus.push_reply(status_reply(0x101, 0x00, 1));
    // Due 60 ms after the time-out, so it must be left out although it is well formed. ID 3 never
    // answers, which keeps the scan waiting to its end.
    bus.push_reply(status_reply(0x102, 0x00, 2), std::chrono::milliseconds(kShortTimeoutMs + 60));
    std::vector<ScanReply> replies = qxd7::scan(bus, 1, 3, kShortTimeoutMs);
    EXPECT_EQ(found(replies), std::vector<std::string>{"1: 0 1"});
}

TEST(Scan, NoAnswerGivesAnEmptyList) {
    ScriptedBus bus;
    // Silence is an ordinary result and not an error, so an empty list comes back after all 127
    // requests have gone out.
    EXPECT_TRUE(qxd7::scan(bus, 1, 127, kShortTimeoutMs).empty());
    EXPECT_EQ(bus.sent.size(), 127u);
}

TEST(Scan, EndsOnceEveryIdOfTheRangeHasAnswered) {
    ScriptedBus bus;
    bus.push_reply(status_reply(0x108, 0x00, 8));
    bus.push_reply(status_reply(0x109, 0x00, 9));
    auto start = std::chrono::steady_clock::now();
    // The long time-out makes the difference measurable: a scan that waited it out would fail the
    // comparison below. The steady clock keeps the measurement free of changes to the system time.
    std::vector<ScanReply> replies = qxd7::scan(bus, 8, 9, kLongTimeoutMs);
    EXPECT_EQ(found(replies), (std::vector<std::string>{"8: 0 8", "9: 0 9"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongTimeoutMs))
        << "nothing is left to wait for";
}

}  // namespace
