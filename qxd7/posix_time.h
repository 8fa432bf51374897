#pragma once

// The time left to a deadline as the timespec that ppoll and nanosleep take.
#include <time.h>

#include <chrono>

namespace qxd7 {

template <typename Rep, typename Period>
timespec to_timespec(std::chrono::duration<Rep, Period> left) {
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    if (nanoseconds < 0) {
        nanoseconds = 0;
    }
    timespec out{};
    out.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    out.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return out;
}

}  // namespace qxd7
