#include "motion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "protocol.h"

namespace qxd7 {

namespace {

using Clock = Servo::Clock;

std::string millimetres(int raw) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", raw_to_mm(raw));
    return text;
}

// Waits until `until`, in sleeps of at most 1 ms, looking at stop first and
// after every sleep: true at `until`, false as soon as stop() is true.
bool wait_until(Clock::time_point until, const StopRequest& stop) {
    for (;;) {
        if (stop()) {
            return false;
        }
        auto now = Clock::now();
        if (now >= until) {
            return true;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(1), until - now));
    }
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
    for (auto start = Clock::now();;) {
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
        // The next query starts one interval after this one, or at once after
        // an overrun; the deadline and stop() are looked at throughout.
        bool due = wait_until(start + kArrivalQueryInterval, stop_or_deadline);
        if (stop()) {
            return arrival;
        }
        if (!due) {
            throw std::runtime_error("未在等待时间内到达目标位置（当前 " + millimetres(arrival.last.position) +
                                     " mm，目标 " + millimetres(target) + " mm）");
        }
        start = Clock::now();
    }
}

}  // namespace qxd7
