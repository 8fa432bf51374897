/*
 * Turns servo feedback into named measurements. One function maps a single reply to its five
 * values; the series folds replies one at a time into the last reply and running extremes, so a
 * long watch keeps no list of them. Positions stay raw until they are read out.
 */
#include "verdict/status_measurements.h"

#include <algorithm>
#include <cstdlib>

Measurements status_measurements(const qxd7::Feedback& feedback) {
    return {number_measurement("position_mm", qxd7::raw_to_mm(feedback.position)),
            number_measurement("position_raw", feedback.position),
            number_measurement("speed", qxd7::stroke_per_second(feedback.speed)),
            number_measurement("current_ma", feedback.current), number_measurement("status", feedback.status)};
}

void StatusSeries::add(const qxd7::Feedback& feedback) {
    const int current = std::abs(feedback.current);
    // The first reply seeds the extremes: from the initial zeros, a run between raw 500 and 700
    // would report a low of 0.
    if (!last_) {
        peak_current_ = current;
        low_position_ = high_position_ = feedback.position;
    }
    peak_current_ = std::max(peak_current_, current);
    low_position_ = std::min(low_position_, feedback.position);
    high_position_ = std::max(high_position_, feedback.position);
    last_ = feedback;
}

Measurements StatusSeries::measurements() const {
    if (!last_) {
        return {};
    }
    Measurements measured = status_measurements(*last_);
    measured.push_back(number_measurement("current_ma_peak", peak_current_));
    measured.push_back(number_measurement("position_mm_min", qxd7::raw_to_mm(low_position_)));
    measured.push_back(number_measurement("position_mm_max", qxd7::raw_to_mm(high_position_)));
    return measured;
}
