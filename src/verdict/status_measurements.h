#pragma once

// What status replies measure: one reply (read, and the last one of watch
// and of the wait of a move), and a run of them.
#include <optional>

#include "verdict/measurement.h"
#include "qxd7/servo.h"

// position_mm, position_raw, speed, current_ma, status of one reply.
Measurements status_measurements(const qxd7::Feedback& feedback);

// The replies of watch or of the wait of a move, one by one as they come.
class StatusSeries {
public:
    void add(const qxd7::Feedback& feedback);

    // status_measurements() of the last reply, then current_ma_peak,
    // position_mm_min and position_mm_max over all of them; none before the
    // first reply.
    Measurements measurements() const;

private:
    std::optional<qxd7::Feedback> last_;
    int peak_current_ = 0;  // mA, absolute
    int low_position_ = 0;  // raw
    int high_position_ = 0;
};
