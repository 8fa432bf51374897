#pragma once

// One status reading as it is handed to whoever records it: when it was taken
// (on the monotonic clock for spacing, on the wall clock for the record), from
// which drive, and what the drive said.
#include <chrono>
#include <cstdint>

#include "servo.h"

namespace qxd7 {

struct Sample {
    std::chrono::steady_clock::time_point steady_time{};
    std::chrono::system_clock::time_point system_time{};
    std::int32_t id = 0;  // device ID 1..127
    Feedback feedback{};
};

}  // namespace qxd7
