#pragma once

// The schedule of periodic queries: when each one starts, and the wait
// before it.
#include <chrono>
#include <functional>

#include "sleep.h"

namespace qxd7 {

// An interval in seconds as whole milliseconds, truncated toward zero (0.0255 s
// is 25 ms). A value of at most three decimals gives exactly its milliseconds
// even where its double lies a little below them: 1.001 s is 1001 ms. Meant for
// intervals the caller has range-checked; NaN and negatives give 0 ms, values
// beyond 1e9 s are cut to 1e9 s.
std::chrono::milliseconds interval_ms(double seconds);

// Query k starts at first start + k × interval, the first one when the
// schedule is made. A query that ends after the next scheduled start is
// followed by the next at once, and the schedule starts afresh from that
// query: a slow query delays the ones after it, it never brings on a burst of
// catch-up queries.
class PollSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    // Sleeps a given duration of at most kPollStep.
    using Sleep = std::function<void(std::chrono::nanoseconds)>;
    using Stop = std::function<bool()>;

    // The clock and the sleep are parameters so that tests can run on a
    // clock of their own.
    explicit PollSchedule(
        std::chrono::milliseconds interval, Now now = [] { return wait_clock_now(); },
        Sleep sleep = [](std::chrono::nanoseconds duration) { sleep_for_at_most(duration); });

    // Waits for the scheduled start of the next query, in sleeps of the smaller
    // of kPollStep and the time left, so that no sleep passes that start.
    // Looks at stop first and after every sleep: true when the next query is
    // due (at once after an overrun), false as soon as stop() returns true.
    bool wait_until_next(const Stop& stop);

    // The scheduled start of the current query.
    Clock::time_point scheduled_start() const { return start_; }

private:
    std::chrono::milliseconds interval_;
    Now now_;
    Sleep sleep_;
    Clock::time_point start_;
};

}  // namespace qxd7
