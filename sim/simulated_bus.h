#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "drive.h"
#include "drive_settings.h"
#include "plug_file.h"
#include "qxd7/frame.h"

namespace qxd7sim {

// The simulated drives of one bus: one Drive per ID of the settings, each with
// its own state, none for "id=none". Every frame put on the bus reaches every
// drive; their frames leave in the order they fall due (in ID order of the
// settings among frames due at the same moment). No thread of its own.
//
// With plug=PATH the drives are those of the unit plugged in: none while the
// file PATH is absent, and a freshly powered unit with the file's settings
// over the bus's for each new file (see PlugFile); plugged_in() looks.
class SimulatedBus {
public:
    using Clock = Drive::Clock;

    explicit SimulatedBus(const DriveSettings& settings, Clock::time_point now = Clock::now());

    // Looks at the plug file and changes the drives to what it says; true
    // when a unit is plugged in. Without plug= the drives of the settings are
    // always there (true, even for "id=none"). Throws std::invalid_argument
    // naming the file and the item for a plug file with a bad setting.
    bool plugged_in(Clock::time_point now = Clock::now());

    void hear(const qxd7::Frame& frame, Clock::time_point now = Clock::now());
    bool take_due(qxd7::Frame& frame, Clock::time_point now = Clock::now());
    bool next_due(Clock::time_point& when) const;

    const std::vector<Drive>& drives() const { return drives_; }

private:
    void power_up(const DriveSettings& settings, Clock::time_point now);

    DriveSettings settings_;
    std::optional<PlugFile> plug_;
    std::vector<Drive> drives_;
};

}  // namespace qxd7sim
