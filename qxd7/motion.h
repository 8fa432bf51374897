#pragma once

// The check after a move: querying the drive's status on a fixed schedule
// until it reports the target position.
#include <chrono>
#include <functional>

#include "servo.h"

namespace qxd7 {

// The status queries of a wait for a position start this far apart, start to
// start, on a PollSchedule as the periodic status query's do.
constexpr std::chrono::milliseconds kArrivalQueryInterval{20};

// How a wait for a position ended without an error.
struct Arrival {
    bool arrived = false;  // false: stop() ended the wait first
    Feedback last;         // the last reply; when arrived, the accepting one
    Servo::Clock::time_point query_start{};  // when the query of `last` began
    int queries = 0;       // status queries made
};

// Every reply of the wait, with the moment its query began, before it is judged.
using StatusSink = std::function<void(const Feedback&, Servo::Clock::time_point)>;
// True when the wait is to end early (Ctrl+C); looked at, never waited on.
using StopRequest = std::function<bool()>;

// True when the raw position lies within tolerance_mm of the raw target.
bool within_tolerance(int position, int target, double tolerance_mm);

// Queries the status with servo.read_status() every kArrivalQueryInterval,
// the first query at once, until a reply's position is within_tolerance() of
// target: returns that reply with arrived = true. Each reply goes to on_status
// first (when given). The queries follow a PollSchedule: query k starts k
// intervals after the first, and one that runs past the start of the next is
// followed by the next at once. stop is looked at before the first query,
// after every query and between queries, in sleeps of at most 1 ms: when
// true, returns with arrived = false.
// Throws std::runtime_error:
//  - "驱动器报告状态码 0xNN，未确认到位" for a reply whose status code is not 0
//    (two upper-case hex digits), within the tolerance or not;
//  - "未在等待时间内到达目标位置（当前 X mm，目标 Y mm）" (3 decimals each, X
//    from the last reply) when deadline comes before an accepted reply; at
//    least one query is always made, and none starts after the deadline;
//  - whatever read_status() throws, unchanged.
Arrival wait_for_position(Servo& servo, int target, double tolerance_mm, Servo::Clock::time_point deadline,
                          const StatusSink& on_status, const StopRequest& stop);

}  // namespace qxd7
