#pragma once

// The system's reentrant conversion of a time to the local calendar: one
// implementation per platform, beneath civil_time.h.
#include <ctime>

namespace qxd7 {

// False when the system cannot convert `time`.
bool system_local_calendar(std::time_t time, std::tm& out);

}  // namespace qxd7
