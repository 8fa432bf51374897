#include "poll_schedule.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qxd7 {

namespace {

// n ms as the double that n / 1000 s reads as.
double seconds_of(std::int64_t milliseconds) {
    return static_cast<double>(milliseconds) / 1000.0;
}

}  // namespace

std::chrono::milliseconds interval_ms(double seconds) {
    if (!(seconds > 0)) {
        return std::chrono::milliseconds(0);
    }
    seconds = std::min(seconds, 1e9);
    // The largest n whose n / 1000 s is not above seconds. The product can
    // round either way across a whole number, so it is only the first guess:
    // 1.001 × 1000 is 1000.9999999999999.
    auto n = static_cast<std::int64_t>(seconds * 1000.0);  // toward zero, here floor
    while (n > 0 && seconds_of(n) > seconds) {
        --n;
    }
    while (seconds_of(n + 1) <= seconds) {
        ++n;
    }
    return std::chrono::milliseconds(n);
}

PollSchedule::PollSchedule(std::chrono::milliseconds interval, Now now, Sleep sleep)
    : interval_(interval), now_(std::move(now)), sleep_(std::move(sleep)), start_(now_()) {}

bool PollSchedule::wait_until_next(const Stop& stop) {
    if (stop()) {
        return false;
    }
    const Clock::time_point next = start_ + interval_;
    Clock::time_point now = now_();
    if (now >= next) {
        start_ = now;  // overran its period: the schedule starts afresh here
        return true;
    }
    while (now < next) {
        sleep_(std::min<std::chrono::nanoseconds>(kPollStep, next - now));
        if (stop()) {
            return false;
        }
        now = now_();
    }
    start_ = next;
    return true;
}

}  // namespace qxd7
