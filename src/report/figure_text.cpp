#include "report/figure_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "qxd7/number_text.h"

namespace report {

std::string ratio_text(const Ratio& ratio) {
    const std::string counts = "（" + std::to_string(ratio.part) + "/" + std::to_string(ratio.whole) + "）";
    if (ratio.whole == 0) {
        return "-" + counts;
    }
    return qxd7::fixed(100.0 * static_cast<double>(ratio.part) / static_cast<double>(ratio.whole), 1) + "%" +
           counts;
}

std::string number_text(double value) {
    char text[40];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value == 0 ? 0.0 : value);
        return text;
    }
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr);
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
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

std::string group_title(const GroupKey& key) {
    return key.name + "（" + (key.unit.empty() ? std::string() : key.unit + "，") + "第 " + std::to_string(key.line) +
           " 行，范围 " + limit_text(key.low) + "～" + limit_text(key.high) + "）";
}

}  // namespace report
