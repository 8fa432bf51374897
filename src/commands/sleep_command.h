#pragma once

#include <functional>

// sleep: waits `seconds` and prints nothing, in sleeps of at most
// qxd7::kPollStep (1 ms), so that interrupted() (Ctrl+C) ends it within about
// a millisecond.
void sleep_command(double seconds, const std::function<bool()>& interrupted);
