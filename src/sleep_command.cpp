/*
 * Waits out a duration in steps of at most one millisecond, asking interrupted() before each step,
 * so that a stop request cuts even a long wait short.
 */
#include "sleep_command.h"

#include <algorithm>
#include <chrono>
#include <thread>

void sleep_command(double seconds, const std::function<bool()>& interrupted) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        if (interrupted()) {
            return;
        }
        auto now = Clock::now();
        if (now >= end) {
            return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(1), end - now));
    }
}
