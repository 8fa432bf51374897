#pragma once

// The clock and the short sleeps of the waits; one sleep implementation per
// platform.
#include <chrono>

namespace qxd7 {

// The longest single sleep of a polling loop: a loop that sleeps in steps of
// at most this long notices a frame, a deadline or a stop request within one.
constexpr std::chrono::milliseconds kPollStep{1};

// What every wait of the program reads the time from and sleeps through. The
// process has one: the real one (steady_clock and the platform's sleep)
// unless a test stands in another, such as a virtual time on which a wait of
// an hour takes no time at all.
class WaitClock {
public:
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Called as sleep_for_at_most is, with a duration of at most kPollStep.
    virtual void sleep(std::chrono::nanoseconds duration) = 0;

protected:
    ~WaitClock() = default;
};

// Puts clock in the place of the real one for the whole process; nullptr puts
// the real one back. Meant to be called while no wait runs.
void stand_in_wait_clock(WaitClock* clock);

// The time now on the wait clock.
std::chrono::steady_clock::time_point wait_clock_now();

// Sleeps for duration, cut to kPollStep, on the wait clock.
void sleep_for_at_most(std::chrono::nanoseconds duration);

// The real sleep: resumes the rest when a signal cuts the sleep short, and
// ends as soon after duration (cut to kPollStep) as the platform's timer
// allows: POSIX sleeps the exact duration; Windows sleeps whole milliseconds
// (1 ms at the resolution the program sets), so a duration below 1 ms only
// yields the processor. Zero or less returns at once.
void platform_sleep_for_at_most(std::chrono::nanoseconds duration);

}  // namespace qxd7
