#include "motion.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "number_text.h"
#include "poll_schedule.h"
#include "protocol.h"

namespace qxd7 {

namespace {

using Clock = Servo::Clock;

std::string millimetres(int raw) {
    return fixed(raw_to_mm(raw), 3);
}

}  // namespace

bool within_tolerance(int position, int target, double tolerance_mm) {
    return std::abs(position - target) * protocol::kStrokeMm / protocol::kMaxRaw <= tolerance_mm;
}

Arrival wait_for_position(Servo& servo, int target, double tolerance_mm, Clock::time_point deadline,
                          const StatusSink& on_status, const StopRequest& stop) {
    raw_to_mm(target);  // range test before anything is sent
    Arrival arrival;
    if (stop()) {
        return arrival;
    }
    auto stop_or_deadline = [&stop, deadline] { return stop() || Clock::now() >= deadline; };
    PollSchedule schedule(kArrivalQueryInterval);  // the first query now
    for (;;) {
        auto start = Clock::now();
        arrival.last = servo.read_status();
        arrival.query_start = start;
        ++arrival.queries;
        if (on_status) {
            on_status(arrival.last, start);
        }
        if (arrival.last.status != 0) {
            throw std::runtime_error("驱动器报告状态码 " + hex_byte(arrival.last.status) + "，未确认到位");
        }
        if (within_tolerance(arrival.last.position, target, tolerance_mm)) {
            arrival.arrived = true;
            return arrival;
        }
        // The next query on the schedule, at once after an overrun; the
        // deadline and stop() are looked at throughout.
        if (!schedule.wait_until_next(stop_or_deadline)) {
            if (stop()) {
                return arrival;
            }
            throw std::runtime_error("未在等待时间内到达目标位置（当前 " + millimetres(arrival.last.position) +
                                     " mm，目标 " + millimetres(target) + " mm）");
        }
    }
}

}  // namespace qxd7
