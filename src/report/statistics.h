#pragma once

// The statistics of one measurement group: pure functions over its values.
#include <optional>
#include <vector>

namespace report {

struct Summary {
    std::size_t n = 0;
    double mean = 0;
    std::optional<double> sd;  // the sample standard deviation (n - 1); none below two values
    double min = 0;
    double max = 0;
};

// Two passes over the values (the mean, then the squares about it), which
// keeps the deviation exact where the values lie close together.
Summary summarise(const std::vector<double>& values);

// Cp = (high - low) / 6s: only with both ends set and a deviation above 0.
std::optional<double> cp(const Summary& summary, std::optional<double> low, std::optional<double> high);

// Cpk = min(high - mean, mean - low) / 3s, one-sided where an end is open;
// none without an end or a deviation above 0.
std::optional<double> cpk(const Summary& summary, std::optional<double> low, std::optional<double> high);

}  // namespace report
