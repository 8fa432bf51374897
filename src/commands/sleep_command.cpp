/*
 * Fixes one deadline on entry and sleeps in short steps towards it, so overshoot of single steps
 * does not add up.
 */
#include "commands/sleep_command.h"

#include <algorithm>
#include <chrono>

#include "qxd7/sleep.h"

void sleep_command(double seconds, const std::function<bool()>& interrupted) {
    using Clock = std::chrono::steady_clock;
    const auto end =
        qxd7::wait_clock_now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        // Asked before the clock, so a stop already requested returns without sleeping.
        if (interrupted()) {
            return;
        }
        auto now = qxd7::wait_clock_now();
        if (now >= end) {
            return;
        }
        // With 0.4 ms left this asks for 0.4 ms, not a full step.
        qxd7::sleep_for_at_most(std::min<Clock::duration>(qxd7::kPollStep, end - now));
    }
}
