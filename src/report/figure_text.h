#pragma once

// How the report writes its figures, the same on the console, in the CSV and
// on the page.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/shift_figures.h"

namespace report {

// "50.0%（1/2）"; "-（0/0）" when there is nothing to divide by.
std::string ratio_text(const Ratio& ratio);

// A limit or a value as the record holds it: the shortest decimal that reads
// back as the number; "-" for an open end.
std::string number_text(double value);
std::string limit_text(const std::optional<double>& limit);

// "第 3 行 expect arrival_s 0 0.5（check_failed）", "运行（transport）".
std::string reason_text(const Reason& reason);

// The reasons, most frequent first (ties in line order).
std::vector<std::pair<Reason, std::size_t>> reasons_by_count(const std::map<Reason, std::size_t>& reasons);

// "arrival_s（s，第 4 行，范围 0～0.5）"
std::string group_title(const GroupKey& key);

// "n=12 均值 0.2769 标准差 0.0489 最小 0.199 最大 0.355 Cp 1.70 Cpk 1.52 样本少于 30":
// the mean and the deviation with a decimal more than the values; Cp only
// with both ends set; "-" for a figure that does not exist.
std::string group_figures(const GroupKey& key, const Group& group);

// "L1、L2"
std::string stations_text(const ShiftFigures& figures);

// "2026-12-31 08:00:00～2026-12-31 11:59:00（UTC）"
std::string period_text(const ShiftFigures& figures);

// "通过 3 份，未通过 1 份，出错 1 份，中止 0 份"
std::string outcomes_text(const OutcomeCounts& counts);

}  // namespace report
