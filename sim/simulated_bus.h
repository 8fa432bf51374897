#pragma once

#include <chrono>
#include <vector>

#include "drive.h"
#include "drive_settings.h"
#include "qxd7/frame.h"

namespace qxd7sim {

// The simulated drives of one bus: one Drive per ID of the settings, each with
// its own state, none for "id=none". Every frame put on the bus reaches every
// drive; their frames leave in the order they fall due (in ID order of the
// settings among frames due at the same moment). No thread of its own.
class SimulatedBus {
public:
    using Clock = Drive::Clock;

    explicit SimulatedBus(const DriveSettings& settings, Clock::time_point now = Clock::now());

    void hear(const qxd7::Frame& frame, Clock::time_point now = Clock::now());
    bool take_due(qxd7::Frame& frame, Clock::time_point now = Clock::now());
    bool next_due(Clock::time_point& when) const;

    const std::vector<Drive>& drives() const { return drives_; }

private:
    std::vector<Drive> drives_;
};

}  // namespace qxd7sim
