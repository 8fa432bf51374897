#include "simulated_bus.h"

#include <stdexcept>

namespace qxd7sim {

SimulatedBus::SimulatedBus(const DriveSettings& settings, Clock::time_point now) : settings_(settings) {
    if (settings.plug.empty()) {
        power_up(settings, now);
    } else {
        plug_.emplace(settings.plug);
        plugged_in(now);
    }
}

void SimulatedBus::power_up(const DriveSettings& settings, Clock::time_point now) {
    drives_.clear();
    for (int id : settings.ids) {
        drives_.emplace_back(id, settings, now);
    }
}

bool SimulatedBus::plugged_in(Clock::time_point now) {
    if (!plug_) {
        return true;
    }
    PlugFile::Look look = plug_->look();
    if (look == PlugFile::Look::absent) {
        drives_.clear();  // with whatever they had yet to send
        return false;
    }
    if (look == PlugFile::Look::new_unit) {
        try {
            power_up(DriveSettings::parse_unit(plug_->text(), settings_), now);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("plug file " + plug_->path() + ": " + error.what());
        }
    }
    return true;
}

void SimulatedBus::hear(const qxd7::Frame& frame, Clock::time_point now) {
    for (Drive& drive : drives_) {
        drive.hear(frame, now);
    }
}

bool SimulatedBus::take_due(qxd7::Frame& frame, Clock::time_point now) {
    Drive* first = nullptr;
    Clock::time_point first_due{};
    for (Drive& drive : drives_) {
        Clock::time_point due;
        if (drive.next_due(due) && due <= now && (first == nullptr || due < first_due)) {
            first = &drive;
            first_due = due;
        }
    }
    return first != nullptr && first->take_due(frame, now);
}

bool SimulatedBus::next_due(Clock::time_point& when) const {
    bool any = false;
    for (const Drive& drive : drives_) {
        Clock::time_point due;
        if (drive.next_due(due) && (!any || due < when)) {
            when = due;
            any = true;
        }
    }
    return any;
}

}  // namespace qxd7sim
