/*
 * Filters digested records one at a time and keeps running totals, from which the unit histories
 * are built on demand. add() checks the selection first, then updates counts, reasons and
 * measurement groups together, so these totals cover the same records. Records before the
 * selection leave only a mark on their unit. units() sorts by time afterwards, so records may be
 * added in any order.
 */
#include "report/shift_figures.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace report {

namespace {

constexpr int kMostDecimals = 6;

// The decimals value needs to be written as measured ("15.004": 3).
int decimals_of(double value) {
    // Shifts the point right until the value is whole: 15.004, 150.04, 1500.4, 15004 gives 3. The
    // tolerance grows with the scaled value, as binary rounding errors do; an exact comparison
    // would report needless decimals.
    double scaled = value;
    for (int decimals = 0; decimals < kMostDecimals; ++decimals) {
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled))) {
            return decimals;
        }
        scaled *= 10;
    }
    return kMostDecimals;
}

}  // namespace

bool Reason::operator<(const Reason& other) const {
    return std::tie(line, command, error_code) < std::tie(other.line, other.command, other.error_code);
}

// The script line comes first, so iterating over the groups follows the script. An open limit is
// an empty optional and sorts before any number.
bool GroupKey::operator<(const GroupKey& other) const {
    return std::tie(line, name, unit, low, high, script_sha256) <
           std::tie(other.line, other.name, other.unit, other.low, other.high, other.script_sha256);
}

std::vector<double> values_of(const Group& group) {
    std::vector<double> values;
    values.reserve(group.values.size());
    for (const auto& timed : group.values) {
        values.push_back(timed.second);
    }
    return values;
}

ShiftFigures::ShiftFigures(Selection selection) : selection_(std::move(selection)) {}

void ShiftFigures::add(const RecordDigest& record) {
    // Tested before the time, so a record of another station or part never marks a unit as tested
    // before.
    if ((selection_.station && record.station != *selection_.station) ||
        (selection_.part && record.part != selection_.part)) {
        return;
    }
    if (selection_.since && record.start_ms < *selection_.since) {
        if (record.sn) {
            // This may create a unit with no selected records; units() leaves it out unless a
            // later call adds one.
            units_[*record.sn].tested_before = true;
        }
        return;
    }
    if (selection_.until && record.start_ms >= *selection_.until) {
        return;
    }
    // records_ must still hold the old count here: the first record sets both ends, since the
    // initial 0 would otherwise win as the minimum.
    first_ms_ = records_ == 0 ? record.start_ms : std::min(first_ms_, record.start_ms);
    last_ms_ = records_ == 0 ? record.start_ms : std::max(last_ms_, record.start_ms);
    ++records_;
    ++outcomes_[static_cast<std::size_t>(record.outcome)];
    stations_.insert(record.station);
    if (record.sn) {
        units_[*record.sn].selected.emplace_back(record.start_ms, record.outcome);
    } else {
        ++without_sn_;
    }
    if (record.outcome != Outcome::pass) {
        if (record.failed_steps.empty()) {
            ++reasons_[Reason{0, "", record.error_code.value_or("")}];
        }
        // Counts failed steps, not records: one record with two failed steps adds two. A step
        // without its own code takes the record's.
        for (const FailedStep& step : record.failed_steps) {
            ++reasons_[Reason{step.line, step.command, step.error_code.value_or(record.error_code.value_or(""))}];
        }
    }
    for (const LimitedValue& value : record.values) {
        Group& group = groups_[GroupKey{record.script_sha256, value.line, value.name, value.unit, value.low,
                                        value.high}];
        group.values.emplace_back(record.start_ms, value.value);
        group.failures += value.failed ? 1 : 0;
        // The group keeps the largest need: 1.5 and 1.25 give 2.
        group.decimals = std::max(group.decimals, decimals_of(value.value));
    }
}

std::vector<UnitHistory> ShiftFigures::units() const {
    std::vector<UnitHistory> histories;
    for (const auto& [sn, records] : units_) {
        if (records.selected.empty()) {
            continue;
        }
        auto in_time = records.selected;
        // Compares times only; the stable sort then keeps reading order for equal times, whatever
        // their outcomes.
        std::stable_sort(in_time.begin(), in_time.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        UnitHistory history{sn, records.tested_before, {}};
        for (const auto& timed : in_time) {
            history.outcomes.push_back(timed.second);
        }
        histories.push_back(std::move(history));
    }
    return histories;
}

}  // namespace report
