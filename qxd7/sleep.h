#pragma once

// Short sleeps of the polling loops; one implementation per platform.
#include <chrono>

namespace qxd7 {

// The longest single sleep of a polling loop: a loop that sleeps in steps of
// at most this long notices a frame, a deadline or a stop request within one.
constexpr std::chrono::milliseconds kPollStep{1};

// Sleeps for duration, cut to kPollStep, resuming the rest when a signal cuts
// the sleep short. Ends as soon after duration as the platform's timer allows:
// POSIX sleeps the exact duration; Windows sleeps whole milliseconds (1 ms at
// the resolution the program sets), so a duration below 1 ms only yields the
// processor. Zero or less returns at once.
void sleep_for_at_most(std::chrono::nanoseconds duration);

}  // namespace qxd7
