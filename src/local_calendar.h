#pragma once

// The system's conversion of a time to the local calendar, reentrant.
#include <ctime>

// False when the system cannot convert `time`.
bool local_calendar(std::time_t time, std::tm& out);
