#pragma once

// The check after a move: querying the drive's status on a fixed schedule
// until it reports the target position, and keeps it.
#include <chrono>
#include <functional>
#include <stdexcept>

#include "servo.h"
#include "unit_fault.h"

namespace qxd7 {

// How far apart the status queries of a wait for a position start by
// default, start to start, on a PollSchedule as the periodic status query's
// do.
constexpr std::chrono::milliseconds kArrivalQueryInterval{20};

// When a wait counts the drive as there: its position has stayed within
// tolerance_mm of target for `settle`, every reply of that stretch inside
// the band. The stretch runs from the start of its first query to the start
// of the query that completes it; settle 0 takes the first reply inside.
// Arrival, extremes and the stretch resolve to query_interval.
struct ArrivalRule {
    int target = 0;  // raw 0..4095
    double tolerance_mm = 0.1;
    Servo::Clock::duration settle{};
    std::chrono::milliseconds query_interval = kArrivalQueryInterval;
};

// How a wait for a position ended without an error.
struct Arrival {
    bool arrived = false;  // false: stop() ended the wait first
    Feedback last;         // the last reply; when arrived, the one that completed the stretch
    Servo::Clock::time_point query_start{};   // when the query of `last` began
    Servo::Clock::time_point settled_from{};  // when arrived: when the first query of the stretch began
    int queries = 0;       // status queries made
};

// A reply of the wait whose status code is not 0. The message:
// "驱动器报告状态码 0xNN，未确认到位（当前 X mm，目标 Y mm）", X from the reply,
// 3 decimals each.
class StatusCodeReported : public UnitFault {
public:
    StatusCodeReported(const Feedback& reply, int target);
    Feedback reply;
};

// The wait's deadline passed before the drive settled. The message:
// "未在等待时间内到达目标位置（当前 X mm，目标 Y mm）", X from the last reply.
class NotArrived : public UnitFault {
public:
    using UnitFault::UnitFault;
};

// Every reply of the wait, with the moment its query began, before it is judged.
using StatusSink = std::function<void(const Feedback&, Servo::Clock::time_point)>;
// True when the wait is to end early (Ctrl+C); looked at, never waited on.
using StopRequest = std::function<bool()>;

// True when the raw position lies within tolerance_mm of the raw target.
bool within_tolerance(int position, int target, double tolerance_mm);

// Queries the status with servo.read_status() every rule.query_interval,
// the first query at once, until the replies meet rule: returns the reply
// that completed the stretch with arrived = true. A reply outside the band
// ends a stretch; the next one inside starts a new one. Each reply goes to
// on_status first (when given). The queries follow a PollSchedule: query k
// starts k intervals after the first, and one that runs past the start of
// the next is followed by the next at once. stop is looked at before the
// first query, after every query and between queries, in sleeps of at most
// 1 ms: when true, returns with arrived = false.
// Throws:
//  - StatusCodeReported (a UnitFault) for a reply whose status code is not
//    0, within the band or not;
//  - UnitFault "未在等待时间内到达目标位置（当前 X mm，目标 Y mm）"
//    (3 decimals each, X from the last reply) when deadline comes before the
//    stretch is complete; at least one query is always made, and none starts
//    after the deadline;
//  - whatever read_status() throws, unchanged;
//  - std::invalid_argument for a target outside 0..4095, before any query.
Arrival wait_for_position(Servo& servo, const ArrivalRule& rule, Servo::Clock::time_point deadline,
                          const StatusSink& on_status, const StopRequest& stop);

}  // namespace qxd7
