#include "motion.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "number_text.h"
#include "poll_schedule.h"
#include "protocol.h"
#include "sleep.h"

namespace qxd7 {

namespace {

using Clock = Servo::Clock;

std::string millimetres(int raw) {
    return fixed(raw_to_mm(raw), 3);
}

// "（当前 X mm，目标 Y mm）", the end of each failure of the wait.
std::string where(int position, int target) {
    return "（当前 " + millimetres(position) + " mm，目标 " + millimetres(target) + " mm）";
}

}  // namespace

StatusCodeReported::StatusCodeReported(const Feedback& reply_, int target)
    : UnitFault("驱动器报告状态码 " + hex_byte(reply_.status) + "，未确认到位" +
                         where(reply_.position, target)),
      reply(reply_) {}

bool within_tolerance(int position, int target, double tolerance_mm) {
    return std::abs(position - target) * protocol::kStrokeMm / protocol::kMaxRaw <= tolerance_mm;
}

Arrival wait_for_position(Servo& servo, const ArrivalRule& rule, Clock::time_point deadline,
                          const StatusSink& on_status, const StopRequest& stop) {
    raw_to_mm(rule.target);  // range test before anything is sent
    Arrival arrival;
    if (stop()) {
        return arrival;
    }
    auto stop_or_deadline = [&stop, deadline] { return stop() || wait_clock_now() >= deadline; };
    std::optional<Clock::time_point> inside_since;  // the start of the current stretch in the band
    PollSchedule schedule(rule.query_interval);     // the first query now
    // The first query starts when the schedule does, so that query k is never
    // less than k intervals after it.
    for (Clock::time_point start = schedule.scheduled_start();; start = wait_clock_now()) {
        arrival.last = servo.read_status();
        arrival.query_start = start;
        ++arrival.queries;
        if (on_status) {
            on_status(arrival.last, start);
        }
        if (arrival.last.status != 0) {
            throw StatusCodeReported(arrival.last, rule.target);
        }
        if (!within_tolerance(arrival.last.position, rule.target, rule.tolerance_mm)) {
            inside_since.reset();
        } else {
            if (!inside_since) {
                inside_since = start;
            }
            if (start - *inside_since >= rule.settle) {
                arrival.arrived = true;
                arrival.settled_from = *inside_since;
                return arrival;
            }
        }
        // The next query on the schedule, at once after an overrun; the
        // deadline and stop() are looked at throughout.
        if (!schedule.wait_until_next(stop_or_deadline)) {
            if (stop()) {
                return arrival;
            }
            throw NotArrived("未在等待时间内到达目标位置" + where(arrival.last.position, rule.target));
        }
    }
}

}  // namespace qxd7
