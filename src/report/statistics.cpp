/*
 * Reduces a group's values to a Summary, from which cp and cpk are derived without looking at the
 * values again.
 */
#include "report/statistics.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Guards both divisions: a single value has no deviation and equal values have 0.
bool spread(const Summary& summary) {
    return summary.sd && *summary.sd > 0;
}

}  // namespace

Summary summarise(const std::vector<double>& values) {
    Summary summary;
    summary.n = values.size();
    // With no values, n is 0 and the zeros in mean, min and max are not measurements; check n
    // before showing them.
    if (values.empty()) {
        return summary;
    }
    double sum = 0;
    summary.min = values.front();
    summary.max = values.front();
    for (double value : values) {
        sum += value;
        summary.min = std::min(summary.min, value);
        summary.max = std::max(summary.max, value);
    }
    summary.mean = sum / static_cast<double>(values.size());
    if (values.size() > 1) {
        double squares = 0;
        for (double value : values) {
            squares += (value - summary.mean) * (value - summary.mean);
        }
        summary.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return summary;
}

std::optional<double> cp(const Summary& summary, std::optional<double> low, std::optional<double> high) {
    if (!low || !high || !spread(summary)) {
        return std::nullopt;
    }
    return (*high - *low) / (6 * *summary.sd);
}

std::optional<double> cpk(const Summary& summary, std::optional<double> low, std::optional<double> high) {
    if ((!low && !high) || !spread(summary)) {
        return std::nullopt;
    }
    // One limit is certain to exist here. With mean 10.1, s 0.1 and limits 9 to 11, the nearer
    // distance is 0.9, so Cpk is 0.9 / 0.3 = 3.
    double nearest = high ? *high - summary.mean : summary.mean - *low;
    if (low && high) {
        nearest = std::min(*high - summary.mean, summary.mean - *low);
    }
    return nearest / (3 * *summary.sd);
}

}  // namespace report
