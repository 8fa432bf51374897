#include "simulated_bus.h"

namespace qxd7sim {

SimulatedBus::SimulatedBus(const DriveSettings& settings, Clock::time_point now) {
    for (int id : settings.ids) {
        drives_.emplace_back(id, settings, now);
    }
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
