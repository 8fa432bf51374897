#pragma once

// How a run, a step or a cycle ended.
#include <chrono>

enum class Outcome { pass, fail, error, aborted, skipped };

// "PASS", "FAIL", "ERROR", "ABORTED", "SKIPPED".
const char* outcome_name(Outcome outcome);

using UtcTime = std::chrono::system_clock::time_point;
