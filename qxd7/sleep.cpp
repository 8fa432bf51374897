#include "sleep.h"

namespace qxd7 {

namespace {

WaitClock* stand_in = nullptr;  // nullptr: the real clock

}  // namespace

void stand_in_wait_clock(WaitClock* clock) {
    stand_in = clock;
}

std::chrono::steady_clock::time_point wait_clock_now() {
    return stand_in ? stand_in->now() : std::chrono::steady_clock::now();
}

void sleep_for_at_most(std::chrono::nanoseconds duration) {
    if (stand_in) {
        stand_in->sleep(duration);
    } else {
        platform_sleep_for_at_most(duration);
    }
}

}  // namespace qxd7
