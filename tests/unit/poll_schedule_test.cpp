// The schedule of periodic queries, on a clock of the test's own: each sleep
// moves the clock on by its duration plus a chosen overshoot, as a real
// timer's late wake-up would.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxd7/poll_schedule.h"

namespace {

using namespace std::chrono_literals;
using qxd7::interval_ms;
using qxd7::PollSchedule;
using Clock = PollSchedule::Clock;

// The interval as the front end reads it from the command line.
double parsed(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

TEST(IntervalMs, EveryValueOfThreeDecimalsIsItsExactMilliseconds) {
    // Truncating the product alone loses a millisecond on hundreds of these
    // (1.001 × 1000 is 1000.9999999999999).
    for (long ms = 20; ms <= 99999; ++ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld.%03ld", ms / 1000, ms % 1000);
        ASSERT_EQ(interval_ms(parsed(text)).count(), ms) << text;
    }
    const char* const longer[][2] = {{"3600", "3600000"}, {"3599.999", "3599999"}, {"1000.001", "1000001"},
                                     {"2048.123", "2048123"}, {"0.1", "100"}, {"0.3", "300"}};
    for (const auto& row : longer) {
        EXPECT_EQ(std::to_string(interval_ms(parsed(row[0])).count()), row[1]) << row[0];
    }
}

TEST(IntervalMs, FurtherDecimalsAreTruncated) {
    struct Case {
        double seconds;
        long ms;
    };
    const Case cases[] = {
        {parsed("0.0255"), 25},
        {parsed("0.02999"), 29},
        {parsed("0.0209999"), 20},
        {parsed("1.0019"), 1001},
        {parsed("99.9999"), 99999},
        {parsed("0.025000001"), 25},
        // The neighbours of a whole millisecond's double: just below is the
        // millisecond before it.
        {std::nextafter(0.025, 0.0), 24},
        {std::nextafter(0.025, 1.0), 25},
        {std::nextafter(1.001, 0.0), 1000},
        {0.0, 0},
        {-0.5, 0},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(interval_ms(c.seconds).count(), c.ms) << std::hexfloat << c.seconds;
    }
}

// A clock that only moves when the schedule sleeps or a query "runs".
struct FakeTime {
    const Clock::time_point first{Clock::duration(1000000000)};
    Clock::time_point now = first;
    std::chrono::nanoseconds overshoot{0};
    std::vector<std::chrono::nanoseconds> sleeps;

    // Microseconds since the first query, readable in a failure.
    static long long us(std::chrono::nanoseconds span) {
        return std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    }
    long long us(Clock::time_point at) const { return us(at - first); }
    std::vector<long long> sleeps_us() const {
        std::vector<long long> out;
        for (auto sleep : sleeps) {
            out.push_back(us(sleep));
        }
        return out;
    }

    PollSchedule schedule(std::chrono::milliseconds interval) {
        return PollSchedule(
            interval, [this] { return now; },
            [this](std::chrono::nanoseconds duration) {
                sleeps.push_back(duration);
                now += duration + overshoot;
            });
    }
};

const auto never = [] { return false; };

TEST(PollSchedule, QueriesStartOnTheScheduleWhateverEachWaitOvershoots) {
    FakeTime time;
    time.overshoot = 80us;
    PollSchedule schedule = time.schedule(20ms);
    for (long long k = 1; k <= 250; ++k) {
        time.now += 3ms + 370us;  // the query
        time.sleeps.clear();
        ASSERT_TRUE(schedule.wait_until_next(never));
        ASSERT_EQ(time.us(schedule.scheduled_start()), k * 20000);
        // Late by one overshoot at most, never by an accumulated one.
        ASSERT_GE(time.us(time.now), k * 20000);
        ASSERT_LE(time.us(time.now), k * 20000 + 80);
        for (auto sleep : time.sleeps) {
            ASSERT_GT(sleep, 0ns);
            ASSERT_LE(sleep, 1ms);
        }
    }
}

TEST(PollSchedule, SleepsNeverPassTheScheduledStart) {
    FakeTime time;
    PollSchedule schedule = time.schedule(5ms);
    time.now += 1ms + 600us;
    ASSERT_TRUE(schedule.wait_until_next(never));
    EXPECT_EQ(time.now, time.first + 5ms);
    EXPECT_EQ(time.sleeps_us(), (std::vector<long long>{1000, 1000, 1000, 400}));
}

TEST(PollSchedule, QueryEndingOnTheNextStartIsFollowedWithoutSleep) {
    FakeTime time;
    PollSchedule schedule = time.schedule(20ms);
    time.now += 20ms;
    ASSERT_TRUE(schedule.wait_until_next(never));
    EXPECT_TRUE(time.sleeps.empty());
    EXPECT_EQ(time.us(schedule.scheduled_start()), 20000);
}

TEST(PollSchedule, OverrunIsFollowedAtOnceAndTheScheduleRestartsFromThere) {
    FakeTime time;
    PollSchedule schedule = time.schedule(20ms);
    time.now += 2ms;
    ASSERT_TRUE(schedule.wait_until_next(never));  // query 1 starts at 20 ms
    time.now += 47ms;                              // and runs until 67 ms
    time.sleeps.clear();
    ASSERT_TRUE(schedule.wait_until_next(never));
    EXPECT_TRUE(time.sleeps.empty());
    EXPECT_EQ(time.us(schedule.scheduled_start()), 67000);
    // No catch-up for the slots at 40 and 60 ms: the queries after it keep
    // the interval from the restart.
    for (long long k = 1; k <= 3; ++k) {
        time.now += 2ms;
        ASSERT_TRUE(schedule.wait_until_next(never));
        EXPECT_EQ(time.us(time.now), 67000 + k * 20000);
        EXPECT_EQ(time.us(schedule.scheduled_start()), 67000 + k * 20000);
    }
}

TEST(PollSchedule, StopEndsTheWaitRightAfterTheSleepThatSawIt) {
    FakeTime time;
    PollSchedule schedule = time.schedule(100ms);
    int looks = 0;
    // Ctrl+C arrives 7.5 ms into the wait, during the eighth sleep.
    auto stop = [&] {
        ++looks;
        return time.now >= time.first + 7500us;
    };
    EXPECT_FALSE(schedule.wait_until_next(stop));
    EXPECT_EQ(time.sleeps.size(), 8u);
    EXPECT_EQ(time.us(time.now), 8000);
    EXPECT_EQ(looks, 9);  // once before the first sleep, then after each
    EXPECT_EQ(time.us(schedule.scheduled_start()), 0);
}

TEST(PollSchedule, StopAlreadySetEndsTheWaitBeforeAnySleep) {
    FakeTime time;
    PollSchedule schedule = time.schedule(20ms);
    EXPECT_FALSE(schedule.wait_until_next([] { return true; }));
    EXPECT_TRUE(time.sleeps.empty());
}

}  // namespace
