/*
 * Formats the report's figures as short Chinese phrases. Ratios, limits, failure reasons and
 * measurement groups each have one function here, so that every caller words them alike.
 * Statistics are computed elsewhere from a group's values and only rounded here; a figure that
 * does not exist becomes a dash.
 */
#include "report/figure_text.h"

#include <algorithm>

#include "qxd7/number_text.h"
#include "report/statistics.h"
#include "report/utc_moment.h"

namespace report {

namespace {

constexpr std::size_t kFewSamples = 30;  // below this Cpk is a rough guess

std::string optional_fixed(const std::optional<double>& value, int decimals) {
    return value ? qxd7::fixed(*value, decimals) : "-";
}

}  // namespace

std::string ratio_text(const Ratio& ratio) {
    const std::string counts = "（" + std::to_string(ratio.part) + "/" + std::to_string(ratio.whole) + "）";
    // Returning early avoids dividing by zero, while the counts still show why there is no
    // percentage. Otherwise 2 of 3 reads 66.7%（2/3）.
    if (ratio.whole == 0) {
        return "-" + counts;
    }
    return qxd7::fixed(100.0 * static_cast<double>(ratio.part) / static_cast<double>(ratio.whole), 1) + "%" +
           counts;
}

std::string number_text(double value) {
    return qxd7::shortest(value);
}

std::string limit_text(const std::optional<double>& limit) {
    return limit ? number_text(*limit) : "-";
}

std::string reason_text(const Reason& reason) {
    const std::string code = "（" + (reason.error_code.empty() ? std::string("未记录") : reason.error_code) + "）";
    if (reason.line == 0) {
        return "运行" + code;
    }
    return "第 " + std::to_string(reason.line) + " 行 " + reason.command + code;
}

std::vector<std::pair<Reason, std::size_t>> reasons_by_count(const std::map<Reason, std::size_t>& reasons) {
    std::vector<std::pair<Reason, std::size_t>> sorted(reasons.begin(), reasons.end());
    // The map yields its reasons in key order, and the stable sort keeps that order among equal
    // counts. A plain sort could shuffle them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

std::string group_title(const GroupKey& key) {
    // The comma belongs to the unit, so a group without one starts directly with its line number.
    return key.name + "（" + (key.unit.empty() ? std::string() : key.unit + "，") + "第 " + std::to_string(key.line) +
           " 行，范围 " + limit_text(key.low) + "～" + limit_text(key.high) + "）";
}

std::string group_figures(const GroupKey& key, const Group& group) {
    const Summary summary = summarise(values_of(group));
    // With group.decimals 3, the mean and deviation get 4 decimals, the minimum and maximum 3.
    std::string text = "n=" + std::to_string(summary.n) + " 均值 " + qxd7::fixed(summary.mean, group.decimals + 1) +
                       " 标准差 " + optional_fixed(summary.sd, group.decimals + 1) + " 最小 " +
                       qxd7::fixed(summary.min, group.decimals) + " 最大 " + qxd7::fixed(summary.max, group.decimals);
    if (key.low && key.high) {
        text += " Cp " + optional_fixed(cp(summary, key.low, key.high), 2);
    }
    text += " Cpk " + optional_fixed(cpk(summary, key.low, key.high), 2);
    if (summary.n < kFewSamples) {
        // The 30 is written out in the text and must be changed together with kFewSamples.
        text += " 样本少于 30";
    }
    return text;
}

std::string stations_text(const ShiftFigures& figures) {
    std::string out;
    for (const std::string& name : figures.stations()) {
        out += (out.empty() ? "" : "、") + name;
    }
    return out;
}

std::string period_text(const ShiftFigures& figures) {
    return utc_text(figures.first_ms()) + "～" + utc_text(figures.last_ms()) + "（UTC）";
}

std::string outcomes_text(const OutcomeCounts& counts) {
    // The outcome's enum value is the index into the counts, so their order must follow that of
    // Outcome.
    auto count = [&](Outcome outcome) { return std::to_string(counts[static_cast<std::size_t>(outcome)]); };
    return "通过 " + count(Outcome::pass) + " 份，未通过 " + count(Outcome::fail) + " 份，出错 " +
           count(Outcome::error) + " 份，中止 " + count(Outcome::aborted) + " 份";
}

}  // namespace report
