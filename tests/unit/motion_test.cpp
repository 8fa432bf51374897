// Waiting for a position after a move: the schedule of the queries, what
// ends the wait, and what it reports.

#include "qxd7/motion.h"

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_bus.h"
#include "test_constants.h"
#include "thrown.h"
#include "virtual_clock.h"

namespace {

using namespace std::chrono_literals;
using qxd7::Arrival;
using qxd7::Feedback;
using qxd7::Frame;
using qxd7::Servo;
using qxd7_test::kId;
using qxd7_test::kLongTimeoutMs;
using qxd7_test::kReplyId;
using qxd7_test::kShortTimeoutMs;
using qxd7_test::kTimedOut;
using qxd7_test::ScriptedBus;
using qxd7_test::status_reply;
using qxd7_test::thrown_message;
using Clock = Servo::Clock;

// Raw positions 0 to 4095 span 30 mm, so 1365, a third of 4095, is exactly a third of the stroke.
constexpr int kTarget = 1365;  // 10.000 mm

// A drive that answers every status request with the next of its positions
// (and status codes), repeating the last one; nothing else is answered.
class AnsweringDrive {
public:
    // A reply written as {100} has status 0, which does not end a wait; any other status used in
    // these tests does.
    struct Reply {
        int position;
        std::uint8_t status = 0;
    };

    // The handler keeps this drive's address and a reference to the bus, so the drive must not be
    // moved or destroyed while frames are still being sent.
    AnsweringDrive(ScriptedBus& bus, std::vector<Reply> replies) : replies_(std::move(replies)) {
        bus.on_send = [this, &bus](const Frame& frame) {
            if (frame.data[0] != 0xA0) {
                return;
            }
            // Reads the clock of the wait itself, so that the recorded times follow a VirtualClock
            // when a test has one.
            request_times.push_back(qxd7::wait_clock_now());
            // The index stops at the last reply while next_ goes on counting: two replies are read
            // as 0, 1, 1, 1. The list must not be empty, or size() - 1 would wrap around.
            const Reply& reply = replies_[std::min(next_++, replies_.size() - 1)];
            bus.push(status_reply(kReplyId, reply.status, reply.position));  // due at once
        };
    }

    std::vector<Clock::time_point> request_times;

private:
    std::vector<Reply> replies_;
    std::size_t next_ = 0;
};

// Both lists grow together, so entry k of each belongs to query k, counted from 0.
struct Recorded {
    std::vector<Feedback> replies;
    std::vector<Clock::time_point> starts;
};

// The sink refers to the caller's Recorded, which must outlive it, and so several sinks can fill
// the same one.
qxd7::StatusSink record_into(Recorded& recorded) {
    return [&recorded](const Feedback& feedback, Clock::time_point start) {
        recorded.replies.push_back(feedback);
        recorded.starts.push_back(start);
    };
}

// For the tests in which only the drive or the deadline may end the wait.
const qxd7::StopRequest kNeverStop = [] { return false; };

// The query interval keeps its default. Without a settle time the first reply inside the band is
// enough.
qxd7::ArrivalRule band(double tolerance_mm, Clock::duration settle = Clock::duration::zero()) {
    return {kTarget, tolerance_mm, settle};
}

// A distance equal to the tolerance is inside: 2730 - 1365 is 1365 steps, or 10 mm, and one step
// more is outside. The last two rows cross the whole stroke in opposite directions, so the sign of
// the difference must not matter.
TEST(WithinTolerance, ComparesTheDistanceInMillimetres) {
    const struct {
        int position, target;
        double tolerance;
        bool within;
    } cases[] = {
        {1365, 1365, 0.001, true},
        {1378, 1365, 0.1, true},    // 13 raw = 0.095 mm
        {1379, 1365, 0.1, false},   // 14 raw = 0.103 mm
        {1351, 1365, 0.1, false},   // the same below the target
        {1352, 1365, 0.1, true},
        {1366, 1365, 0.001, false},  // one raw step is 0.0073 mm
        {2730, 1365, 10.0, true},    // exactly 10 mm
        {2731, 1365, 10.0, false},
        {0, 4095, 30.0, true},
        {4095, 0, 29.999, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qxd7::within_tolerance(c.position, c.target, c.tolerance), c.within)
            << c.position << " vs " << c.target << " ± " << c.tolerance;
    }
}

TEST(WaitForPosition, QueriesEveryIntervalUntilThePositionIsWithinTheTolerance) {
    ScriptedBus bus;
    // 1300 is 65 steps or 0.48 mm short of the target and still outside; 1370 is 5 steps or 0.04
    // mm past it and ends the wait. The fifth reply is therefore left unasked.
    AnsweringDrive drive(bus, {{100}, {700}, {1300}, {1370}, {1365}});
    Servo servo(bus, kId, kLongTimeoutMs);
    Recorded recorded;
    Arrival arrival =
        qxd7::wait_for_position(servo, band(0.1), Clock::now() + 10s, record_into(recorded), kNeverStop);
    EXPECT_TRUE(arrival.arrived);
    EXPECT_EQ(arrival.queries, 4);
    EXPECT_EQ(arrival.last.position, 1370);
    ASSERT_EQ(recorded.replies.size(), 4u) << "each reply reaches the sink, the accepting one too";
    EXPECT_EQ(recorded.replies[0].position, 100);
    // The arrival carries the start of the accepting query, the same time that the sink was given
    // for it.
    EXPECT_EQ(arrival.query_start, recorded.starts.back());
    ASSERT_EQ(drive.request_times.size(), 4u);
    // This test runs on real time, where a busy machine can delay a query, so only lower bounds
    // are checked.
    for (std::size_t k = 1; k < recorded.starts.size(); ++k) {
        // Query k is due k intervals after the first, never earlier.
        EXPECT_GE(recorded.starts[k] - recorded.starts[0], static_cast<int>(k) * qxd7::kArrivalQueryInterval)
            << "query " << k;
        EXPECT_GE(drive.request_times[k], recorded.starts[k]) << "the start is taken before the request";
    }
}

TEST(WaitForPosition, ADriveAlreadyThereIsAcceptedAtTheFirstQuery) {
    ScriptedBus bus;
    AnsweringDrive drive(bus, {{kTarget}});
    Servo servo(bus, kId, kLongTimeoutMs);
    // The tolerance is smaller than one raw step, so only the exact target passes. The wait also
    // has to work without a sink.
    Arrival arrival = qxd7::wait_for_position(servo, band(0.001), Clock::now() + 10s, nullptr, kNeverStop);
    EXPECT_TRUE(arrival.arrived);
    EXPECT_EQ(arrival.queries, 1);
    EXPECT_EQ(bus.sent.size(), 1u);
}

TEST(WaitForPosition, TheDriveMustStayInsideTheBandForTheSettleTime) {
    // Inside, out again (passing through, or overshooting), then inside to stay.
    const std::vector<AnsweringDrive::Reply> replies = {{100}, {1370}, {1300}, {1365}, {1366}, {1365}, {1364}};
    {
        ScriptedBus bus;
        AnsweringDrive drive(bus, replies);
        Servo servo(bus, kId, kLongTimeoutMs);
        qxd7_test::VirtualClock clock;  // a query every 20 ms exactly, however busy the machine
        Recorded recorded;
        Arrival arrival =
            qxd7::wait_for_position(servo, band(0.1, 50ms), clock.now() + 10s, record_into(recorded), kNeverStop);
        // Queries start at 0, 20, 40 ms and so on. The reply at 20 ms is inside, but the one at 40
        // ms is outside and discards that stretch. A new one begins at 60 ms; at 100 ms it has
        // lasted 40 ms, too short, and at 120 ms it has lasted 60 ms, which satisfies the 50 ms.
        EXPECT_TRUE(arrival.arrived);
        ASSERT_EQ(recorded.starts.size(), 7u) << "inside from the fourth query on, 60 ms later settled";
        EXPECT_EQ(arrival.settled_from, recorded.starts[3]) << "the stretch starts after the last reply outside";
        EXPECT_EQ(arrival.query_start, recorded.starts.back());
        EXPECT_EQ(arrival.last.position, recorded.replies.back().position);
        EXPECT_GE(arrival.query_start - arrival.settled_from, 50ms);
        // Looks at the query before the last: accepting later than necessary would fail here.
        EXPECT_LT(recorded.starts[recorded.starts.size() - 2] - arrival.settled_from, 50ms)
            << "accepted at the first reply that completes the stretch";
    }
    {
        // Settle 0: the first reply inside, as the wait has always taken it.
        ScriptedBus bus;
        AnsweringDrive drive(bus, replies);
        Servo servo(bus, kId, kLongTimeoutMs);
        Arrival arrival = qxd7::wait_for_position(servo, band(0.1), Clock::now() + 10s, nullptr, kNeverStop);
        EXPECT_TRUE(arrival.arrived);
        // The same replies now end at the second one, although the drive leaves the band again
        // right after it.
        EXPECT_EQ(arrival.queries, 2);
        EXPECT_EQ(arrival.last.position, 1370);
        // A stretch of a single reply begins and ends with the same query.
        EXPECT_EQ(arrival.settled_from, arrival.query_start);
    }
}

TEST(WaitForPosition, TheStretchMustBeCompleteBeforeTheDeadline) {
    ScriptedBus bus;
    AnsweringDrive drive(bus, {{kTarget}});
    Servo servo(bus, kId, kLongTimeoutMs);
    // The drive is at the target from the first reply on, yet 100 ms of settling cannot fit into
    // 50 ms. The wait must fail, with a message whose current and target positions are equal.
    const auto deadline = Clock::now() + 50ms;
    EXPECT_EQ(thrown_message<std::runtime_error>(
                  [&] { qxd7::wait_for_position(servo, band(0.1, 100ms), deadline, nullptr, kNeverStop); }),
              "未在等待时间内到达目标位置（当前 10.000 mm，目标 10.000 mm）");
    for (Clock::time_point sent : drive.request_times) {
        EXPECT_LT(sent, deadline) << "no query starts after the deadline";
    }
}

TEST(WaitForPosition, AStatusCodeEndsTheWaitAsAFailureThatCarriesTheReply) {
    // The status is judged before the position, so a code counts even at the target. The message
    // takes its position from the failing reply: 500 steps are 500 × 30 / 4095 = 3.663 mm.
    const struct {
        std::vector<AnsweringDrive::Reply> replies;
        const char* message;
        std::size_t queries;
    } cases[] = {
        {{{100}, {500, 0x20}}, "驱动器报告状态码 0x20，未确认到位（当前 3.663 mm，目标 10.000 mm）", 2},
        // even at the target
        {{{kTarget, 0x01}}, "驱动器报告状态码 0x01，未确认到位（当前 10.000 mm，目标 10.000 mm）", 1},
        {{{100}, {200}, {4095, 0xAB}}, "驱动器报告状态码 0xAB，未确认到位（当前 30.000 mm，目标 10.000 mm）", 3},
        // within a stretch that is settling
        {{{kTarget}, {kTarget}, {1370, 0x04}}, "驱动器报告状态码 0x04，未确认到位（当前 10.037 mm，目标 10.000 mm）", 3},
    };
    for (const auto& c : cases) {
        ScriptedBus bus;
        AnsweringDrive drive(bus, c.replies);
        Servo servo(bus, kId, kLongTimeoutMs);
        Recorded recorded;
        try {
            // The settle time of 1 s keeps replies at the target from ending the wait before the
            // status code comes. With no settle time the last row would arrive at its first query.
            qxd7::wait_for_position(servo, band(0.1, 1s), Clock::now() + 10s, record_into(recorded), kNeverStop);
            ADD_FAILURE() << "no failure: " << c.message;
        } catch (const qxd7::StatusCodeReported& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            // The exception hands over the failing reply itself, so a caller need not query the
            // drive again to learn its state.
            EXPECT_EQ(error.reply.status, c.replies.back().status) << c.message;
            EXPECT_EQ(error.reply.position, c.replies.back().position) << c.message;
        }
        // Nothing more may be sent once the code has been reported.
        EXPECT_EQ(bus.sent.size(), c.queries) << c.message;
        EXPECT_EQ(recorded.replies.size(), c.queries) << "the failing reply reaches the sink too";
    }
}

TEST(WaitForPosition, TheDeadlineEndsTheWaitWithTheLastPosition) {
    ScriptedBus bus;
    AnsweringDrive drive(bus, {{50}, {100}});
    Servo servo(bus, kId, kLongTimeoutMs);
    qxd7_test::VirtualClock clock;  // the replies are there at once: only the wait's sleeps pass time
    const auto start = clock.now();
    EXPECT_EQ(thrown_message<std::runtime_error>(
                  [&] { qxd7::wait_for_position(servo, band(0.1), start + 70ms, nullptr, kNeverStop); }),
              "未在等待时间内到达目标位置（当前 0.733 mm，目标 10.000 mm）");
    // The deadline lies between the query at 60 ms and the one due at 80 ms, so the last sleep has
    // to be cut to 10 ms.
    EXPECT_EQ(clock.now(), start + 70ms) << "the wait ends at the deadline";
    // One query every 20 ms, none at or after the deadline.
    EXPECT_EQ(drive.request_times,
              (std::vector<Clock::time_point>{start, start + 20ms, start + 40ms, start + 60ms}));
}

TEST(WaitForPosition, TheRulesIntervalSetsTheScheduleAndTheArrival) {
    ScriptedBus bus;
    // Inside from the third query on: the stretch starts there, at 2 × interval.
    AnsweringDrive drive(bus, {{50}, {100}, {kTarget}});
    Servo servo(bus, kId, kLongTimeoutMs);
    qxd7_test::VirtualClock clock;
    const auto start = clock.now();
    // Queries come at 0, 2, 4, 6 and 8 ms. The stretch begins at 4 ms and has lasted exactly 4 ms
    // at 8 ms, which is enough: reaching the settle time completes it.
    qxd7::ArrivalRule rule = band(0.1, 4ms);
    rule.query_interval = 2ms;
    Arrival arrival = qxd7::wait_for_position(servo, rule, start + 1s, nullptr, kNeverStop);
    EXPECT_TRUE(arrival.arrived);
    EXPECT_EQ(arrival.settled_from, start + 4ms);
    EXPECT_EQ(arrival.query_start, start + 8ms);
    EXPECT_EQ(drive.request_times, (std::vector<Clock::time_point>{start, start + 2ms, start + 4ms, start + 6ms,
                                                                   start + 8ms}));
}

TEST(WaitForPosition, OneQueryIsMadeEvenWhenTheDeadlineHasPassed) {
    ScriptedBus bus;
    // The second reply would be an arrival, so a further query would turn the expected failure
    // into a success. The message shows 30.000 mm, the position of the first reply.
    AnsweringDrive drive(bus, {{4095}, {kTarget}});
    Servo servo(bus, kId, kLongTimeoutMs);
    EXPECT_EQ(thrown_message<std::runtime_error>(
                  [&] { qxd7::wait_for_position(servo, band(0.1), Clock::now() - 1s, nullptr, kNeverStop); }),
              "未在等待时间内到达目标位置（当前 30.000 mm，目标 10.000 mm）");
    EXPECT_EQ(bus.sent.size(), 1u);
}

TEST(WaitForPosition, StopEndsTheWaitBeforeTheNextQuery) {
    ScriptedBus bus;
    AnsweringDrive drive(bus, {{100}});
    Servo servo(bus, kId, kLongTimeoutMs);
    Recorded recorded;
    bool stop = false;
    // Requests the stop from within the second query's report, when its reply is already in. That
    // query still counts, and no third one follows.
    auto sink = [&](const Feedback& feedback, Clock::time_point start) {
        record_into(recorded)(feedback, start);
        stop = recorded.replies.size() == 2;  // Ctrl+C during the second query
    };
    Arrival arrival =
        qxd7::wait_for_position(servo, band(0.1), Clock::now() + 10s, sink, [&stop] { return stop; });
    // A stop is an ordinary result, not an exception; the caller tells it from an arrival by this
    // flag.
    EXPECT_FALSE(arrival.arrived);
    EXPECT_EQ(arrival.queries, 2);
    EXPECT_EQ(bus.sent.size(), 2u);
}

TEST(WaitForPosition, StopDuringTheWaitBetweenQueriesEndsItAtOnce) {
    ScriptedBus bus;
    AnsweringDrive drive(bus, {{100}});
    Servo servo(bus, kId, kLongTimeoutMs);
    qxd7_test::VirtualClock clock;  // the replies are there at once: only the wait's sleeps pass time
    // The default value means that no stop is planned yet. The sink sets the time at the first
    // reply, to 5 ms after that query's start, well before the next query at 20 ms.
    Clock::time_point stop_at{};
    auto stop = [&] { return stop_at != Clock::time_point{} && clock.now() >= stop_at; };
    auto sink = [&stop_at](const Feedback&, Clock::time_point start) { stop_at = start + 5ms; };
    Arrival arrival = qxd7::wait_for_position(servo, band(0.1), clock.now() + 10s, sink, stop);
    EXPECT_FALSE(arrival.arrived);
    EXPECT_EQ(arrival.queries, 1);
    // The wait must look at the stop request between short sleeps: one single sleep up to the next
    // query would leave the clock at 20 ms.
    EXPECT_EQ(clock.now(), stop_at) << "the stop is seen after the sleep it falls in, not at the next query";
}

TEST(WaitForPosition, AStopBeforeTheStartSendsNothing) {
    ScriptedBus bus;
    // No drive is attached, so a query sent by mistake would end in a time-out error instead of a
    // quiet return.
    Servo servo(bus, kId, kLongTimeoutMs);
    Arrival arrival = qxd7::wait_for_position(servo, band(0.1), Clock::now() + 10s, nullptr, [] { return true; });
    EXPECT_FALSE(arrival.arrived);
    EXPECT_EQ(arrival.queries, 0);
    EXPECT_TRUE(bus.sent.empty());
}

TEST(WaitForPosition, AQueryThatFailsEndsTheWaitWithItsError) {
    ScriptedBus bus;  // nobody answers
    // The short reply time-out keeps the test quick. The error must be that of the query, long
    // before the 10 s deadline of the wait.
    Servo servo(bus, kId, kShortTimeoutMs);
    EXPECT_EQ(thrown_message<std::runtime_error>(
                  [&] { qxd7::wait_for_position(servo, band(0.1), Clock::now() + 10s, nullptr, kNeverStop); }),
              kTimedOut);
}

TEST(WaitForPosition, ATargetOutsideTheStrokeIsRefusedBeforeAnyQuery) {
    ScriptedBus bus;
    Servo servo(bus, kId, kLongTimeoutMs);
    // 4096 is one past the highest raw position. The empty braces give a settle time of zero.
    EXPECT_EQ(thrown_message<std::invalid_argument>(
                  [&] { qxd7::wait_for_position(servo, {4096, 0.1, {}}, Clock::now() + 10s, nullptr, kNeverStop); }),
              "position 范围必须为 0..4095");
    // The check has to come before any traffic; a refusal after the first query would leave a
    // frame here.
    EXPECT_TRUE(bus.sent.empty());
}

}  // namespace
