#include "report/console_report.h"

#include "qxd7/number_text.h"
#include "report/figure_text.h"
#include "report/statistics.h"
#include "report/utc_moment.h"

namespace report {

namespace {

constexpr std::size_t kFewSamples = 30;  // below this Cpk is a rough guess

std::string joined(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += (out.empty() ? "" : "、") + name;
    }
    return out;
}

std::string optional_fixed(const std::optional<double>& value, int decimals) {
    return value ? qxd7::fixed(*value, decimals) : "-";
}

std::string group_line(const GroupKey& key, const Group& group) {
    std::vector<double> values;
    values.reserve(group.values.size());
    for (const auto& timed : group.values) {
        values.push_back(timed.second);
    }
    const Summary summary = summarise(values);
    std::string line = group_title(key) + "：n=" + std::to_string(summary.n) + " 均值 " +
                       qxd7::fixed(summary.mean, group.decimals + 1) + " 标准差 " +
                       optional_fixed(summary.sd, group.decimals + 1) + " 最小 " +
                       qxd7::fixed(summary.min, group.decimals) + " 最大 " + qxd7::fixed(summary.max, group.decimals);
    if (key.low && key.high) {
        line += " Cp " + optional_fixed(cp(summary, key.low, key.high), 2);
    }
    line += " Cpk " + optional_fixed(cpk(summary, key.low, key.high), 2);
    if (summary.n < kFewSamples) {
        line += " 样本少于 30";
    }
    return line + "\n";
}

}  // namespace

std::string console_report(const ShiftFigures& figures) {
    const std::vector<UnitHistory> units = figures.units();
    const OutcomeCounts& outcomes = figures.outcomes();
    auto count = [&](Outcome outcome) { return std::to_string(outcomes[static_cast<std::size_t>(outcome)]); };
    std::string out = "记录 " + std::to_string(figures.records()) + " 份，设备 " + std::to_string(units.size()) +
                      " 台，测试站 " + joined(figures.stations()) + "，" + utc_text(figures.first_ms()) + "～" +
                      utc_text(figures.last_ms()) + "（UTC）\n";
    out += "报告通过率 " + ratio_text(report_yield(outcomes)) + " 一次通过率 " + ratio_text(first_pass_yield(units)) +
           " 最终通过率 " + ratio_text(final_yield(units)) + "\n";
    out += "通过 " + count(Outcome::pass) + " 份，未通过 " + count(Outcome::fail) + " 份，出错 " +
           count(Outcome::error) + " 份，中止 " + count(Outcome::aborted) + " 份\n";
    const Retests retested = retests(units);
    out += "复测 " + std::to_string(retested.units) + " 台：2 次 " + std::to_string(retested.twice) +
           " 台，3 次及以上 " + std::to_string(retested.three_or_more) + " 台；未读到 SN 的记录 " +
           std::to_string(figures.without_sn()) + " 份（不计入按台统计）\n";
    out += "未通过原因：";
    if (figures.reasons().empty()) {
        out += "无";
    }
    out += "\n";
    for (const auto& [reason, times] : reasons_by_count(figures.reasons())) {
        out += "  " + reason_text(reason) + "：" + std::to_string(times) + " 次\n";
    }
    for (const auto& [key, group] : figures.groups()) {
        out += group_line(key, group);
    }
    return out;
}

}  // namespace report
