/*
 * Passes frames to and from another bus and writes a trace line for each, before sending and after
 * receiving. Both directions share the latest time written.
 */
#include "trace_bus.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qxd7 {

std::string pcan_trace_name(int channel) {
    char name[24];
    std::snprintf(name, sizeof name, "pcan0x%x", static_cast<unsigned>(channel));
    return name;
}

TraceBus::TraceBus(Bus& inner, TraceFile& file, std::string interface_name, Clock clock)
    : inner_(inner), file_(file), interface_name_(std::move(interface_name)), clock_(std::move(clock)) {}

void TraceBus::send(const Frame& frame) {
    require_sendable(frame);
    // With 10.005 s already written and the clock back at 10.001 s, the line gets 10.005 s.
    log(frame, std::max(latest_, clock_()), Direction::sent);
    inner_.send(frame);
}

bool TraceBus::receive(Frame& frame, int timeout_ms) {
    if (!inner_.receive(frame, timeout_ms)) {
        return false;
    }
    log(frame, frame.time, Direction::received);
    return true;
}

void TraceBus::log(const Frame& frame, std::chrono::system_clock::time_point time, Direction direction) {
    file_.write({frame, time, direction, interface_name_});
    // Not reached when the write throws.
    latest_ = std::max(latest_, time);
}

}  // namespace qxd7
