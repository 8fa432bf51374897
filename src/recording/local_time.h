#pragma once

// The wall clock in the computer's own time zone, for a person reading a
// record beside the UTC time the record keeps.
#include <chrono>
#include <string>

// "2026-12-31 16:30:59（UTC+08:00）": the local date and time of `time` to
// the second, and the zone's offset from UTC at that moment.
std::string local_time_text(std::chrono::system_clock::time_point time);
