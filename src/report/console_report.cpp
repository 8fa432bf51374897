/*
 * Builds the whole console report as one string and leaves printing to the caller. The per-unit
 * histories are fetched once and shared by the yields and the retest counts, while the wording of
 * the figures comes from the figure_text functions.
 */
#include "report/console_report.h"

#include "report/figure_text.h"

namespace report {

std::string console_report(const ShiftFigures& figures) {
    const std::vector<UnitHistory> units = figures.units();
    std::string out = "记录 " + std::to_string(figures.records()) + " 份，设备 " + std::to_string(units.size()) +
                      " 台，测试站 " + stations_text(figures) + "，" + period_text(figures) + "\n";
    // The first yield is worked out from the outcome counts, the other two from the units, so
    // their denominators can differ when a unit was tested more than once.
    out += "报告通过率 " + ratio_text(report_yield(figures.outcomes())) + " 一次通过率 " +
           ratio_text(first_pass_yield(units)) + " 最终通过率 " + ratio_text(final_yield(units)) + "\n";
    out += outcomes_text(figures.outcomes()) + "\n";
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
    // Groups come in the order of figures.groups(), the same as the rows of group_csv.
    for (const auto& [key, group] : figures.groups()) {
        out += group_title(key) + "：" + group_figures(key, group) + "\n";
    }
    return out;
}

}  // namespace report
