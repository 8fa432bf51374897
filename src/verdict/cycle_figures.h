#pragma once

// What the record of a run keeps of a repeat block: a fixed size for any
// number of cycles. The block's step keeps the count of its cycles; each
// line of the block keeps, per value it measures or checks, its figures
// over the cycles, updated as each cycle ends.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "verdict/cycle_result.h"

// n, min, mean, max, sample standard deviation, first and last of a series
// of numbers, taken as they come (Welford's update on the values less the
// first one: no sum of squares to lose precision in).
class RunningFigures {
public:
    void add(double value);

    long n() const { return n_; }
    double min() const { return min_; }
    double max() const { return max_; }
    double mean() const { return first_ + mean_; }
    double sd() const;  // 0 for fewer than two values
    double first() const { return first_; }
    double last() const { return last_; }

private:
    long n_ = 0;
    double min_ = 0;
    double max_ = 0;
    double mean_ = 0;  // of the values less the first
    double m2_ = 0;    // sum of squared differences from the mean
    double first_ = 0;
    double last_ = 0;
};

// One value of a block line over the cycles.
struct ValueFigures {
    std::string name;
    std::string unit;
    bool text = false;  // sn, version, drive_ids: only n, first and last
    RunningFigures numbers;
    long text_n = 0;
    std::string first_text;
    std::string last_text;
    std::optional<Expectation> check;  // of an expect line
    long failed_cycles = 0;            // cycles in which the check did not hold
    std::optional<long> first_failed_cycle;

    long n() const { return text ? text_n : numbers.n(); }
    void add(const Measurement& measured);
};

// A line of a block over the cycles.
struct LineFigures {
    long cycles = 0;         // completed cycles in which it ran
    long failed_cycles = 0;  // in which it failed
    std::optional<long> first_failed_cycle;
    double seconds = 0;      // spent in it over all cycles
    Outcome first_failure = Outcome::fail;  // of the first failed cycle: fail or error
    std::optional<std::string> first_error;       // "第 L 行：" + message, of that cycle
    std::optional<std::string> first_error_code;
    std::vector<ValueFigures> values;
};

// The repeat line's step: its options and how the block went.
struct RepeatFigures {
    RepeatOptions options;
    BlockResult result;
};
