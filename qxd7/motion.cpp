#include "motion.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "poll_schedule.h"
#include "protocol.h"
#include "sleep.h"

namespace qxd7 {

namespace {

using Clock = Servo::Clock;

std::string millimetres(int raw) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", raw_to_mm(raw));
    return text;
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
    auto stop_or_deadline = [&stop, deadline] { return stop() || wait_clock_now() >= deadline; };
    PollSchedule schedule(kArrivalQueryInterval);  // the first query now
    for (;;) {
        auto start = wait_clock_now();
        arrival.last = servo.read_status();
        arrival.query_start = start;
        ++arrival.queries;
        if (on_status) {
            on_status(arrival.last, start);
        }
        if (arrival.last.status != 0) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(arrival.last.status) & 0xFFu);
            throw std::runtime_error(std::string("驱动器报告状态码 0x") + code + "，未确认到位");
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
