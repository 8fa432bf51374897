/*
 * Builds the whole report as one HTML text with its style and SVG drawings inside. report_page()
 * writes the yields, the failure reasons and the retested units, then group_section() adds a
 * histogram and a run chart for each measurement group. Both charts take their range from
 * drawn_range(), so they cover the same stretch of values. The helpers return pieces of markup for
 * the caller to join, and text such as names and reasons passes through markup_text() on its way
 * in.
 */
#include "report/report_page.h"

#include <algorithm>
#include <cmath>

#include "recording/svg_chart.h"
#include "report/figure_text.h"
#include "report/statistics.h"
#include "report/utc_moment.h"
#include "text/escaped_text.h"

namespace report {

namespace {

using svg::number;

// Geometry in SVG user units; a drawing is scaled to the window's width.
constexpr double kWidth = 960;
// Of the 960 units, 72 on the left and 24 on the right are kept free, which leaves the plot area
// of the group charts 864 wide.
constexpr double kLeft = 72;  // room for the tick labels
constexpr double kRight = 24;
constexpr double kHeader = 30;
constexpr double kFooter = 40;  // tick labels and the axis title
constexpr double kChartHeight = 200;
constexpr double kBarHeight = 22;
constexpr int kFewestBins = 5;
constexpr int kMostBins = 30;
constexpr double kMsPerHour = 3600000;

// The class names tie this to the code below: bar, limit, sigma and others are passed as strings
// to rect() and the charts, and PASS to ABORTED come from outcome_name(). A name changed on one
// side only leaves its elements without their style.
const char* const kStyle =
    "body { margin: 16px; background: #ffffff; color: #222222; font-family: sans-serif; }\n"
    "h1 { font-size: 20px; margin: 0 0 6px 0; }\n"
    "h2 { font-size: 17px; margin: 22px 0 6px 0; }\n"
    "p { margin: 0 0 6px 0; }\n"
    ".yields { display: flex; flex-wrap: wrap; gap: 12px; margin: 10px 0; }\n"
    ".yield { flex: 1 1 260px; border-left: 6px solid #1f77b4; background: #eef4fa; padding: 8px 12px; }\n"
    ".yield .figure { font-size: 40px; font-weight: bold; }\n"
    ".yield .name { font-size: 16px; font-weight: bold; }\n"
    ".yield .definition { font-size: 13px; color: #444444; }\n"
    "table { border-collapse: collapse; }\n"
    "td, th { border: 1px solid #cccccc; padding: 3px 8px; text-align: left; }\n"
    ".PASS { color: #1a6b2a; } .FAIL { color: #b71c1c; } .ERROR { color: #e65100; } .ABORTED { color: #6a1b9a; }\n"
    "svg { display: block; width: 100%; height: auto; max-width: 1600px; }\n"
    "svg text { font-family: sans-serif; font-size: 12px; fill: #333333; }\n"
    "svg text.title { font-size: 14px; font-weight: bold; }\n"
    "svg text.limit-label { fill: #d32f2f; font-weight: bold; }\n"
    ".grid { stroke: #e4e4e4; stroke-width: 1; }\n"
    ".axis { stroke: #444444; stroke-width: 1; }\n"
    ".bar { fill: #1f77b4; }\n"
    ".reason-bar { fill: #d62728; }\n"
    ".band { fill: #2ca02c; fill-opacity: 0.12; }\n"
    ".limit { stroke: #d32f2f; stroke-width: 2; }\n"
    ".sigma { stroke: #ff9800; stroke-width: 1.5; stroke-dasharray: 6 4; }\n"
    ".mean { stroke: #222222; stroke-width: 1; stroke-dasharray: 2 3; }\n"
    ".series { fill: none; stroke-width: 1; stroke-linejoin: round; }\n"
    ".dots { fill: none; stroke: #1f77b4; stroke-width: 5; stroke-linecap: round; }\n"
    ".failed-dots { fill: none; stroke: #d32f2f; stroke-width: 7; stroke-linecap: round; }\n"
    "@media print { body { margin: 0; } svg { max-width: none; break-inside: avoid; } }\n";

// The names are indexed by the enumerator's value, so their order must follow that of Outcome.
// They also serve as CSS classes in the retest table.
const char* outcome_name(Outcome outcome) {
    static const char* const kNames[] = {"PASS", "FAIL", "ERROR", "ABORTED"};
    return kNames[static_cast<std::size_t>(outcome)];
}

// The white rectangle comes first because SVG paints in document order and it would otherwise
// cover the content. content is put in as it is, so it must already be markup.
std::string drawing(const std::string& id, double height, const std::string& content) {
    return "<svg id=\"" + id + "\" width=\"100%\" viewBox=\"0 0 " + number(kWidth) + " " + number(height) +
           "\" preserveAspectRatio=\"xMinYMin meet\">\n<rect x=\"0\" y=\"0\" width=\"" + number(kWidth) +
           "\" height=\"" + number(height) + "\" fill=\"#ffffff\"/>\n" + content + "</svg>\n";
}

std::string rect(double x, double y, double width, double height, const std::string& css_class) {
    return "<rect class=\"" + css_class + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
           number(width) + "\" height=\"" + number(height) + "\"/>\n";
}

std::string yield_box(const std::string& id, const std::string& name, const Ratio& ratio,
                      const std::string& definition) {
    std::string figure = ratio_text(ratio);
    // Splits the ratio's text at its opening full-width bracket, the part before it going into the
    // large figure. ratio_text() must always include that bracket: without it find() gives npos
    // and substr() throws.
    std::string counts = figure.substr(figure.find("（"));
    return "<div class=\"yield\" id=\"" + id + "\"><div class=\"name\">" + name + "</div><div class=\"figure\">" +
           markup_text(figure.substr(0, figure.size() - counts.size())) + "</div><div>" + markup_text(counts) +
           "</div><div class=\"definition\">" + markup_text(definition) + "</div></div>\n";
}

std::string reasons_chart(const ShiftFigures& figures) {
    const auto reasons = reasons_by_count(figures.reasons());
    if (reasons.empty()) {
        return "<p id=\"no-failures\">无</p>\n";
    }
    double label_width = 0;
    for (const auto& [reason, times] : reasons) {
        label_width = std::max(label_width, svg::text_width(reason_text(reason)));
    }
    // Long reasons may take at most half the width, 480 units, so that room is left for the bars.
    label_width = std::min(label_width + 12, kWidth / 2);
    // The bars are scaled to the first entry, so the list must come with the largest count first.
    // With labels 200 wide, room is 960 - 200 - 24 - 40 = 696, the 40 being for the count behind
    // the bar; 3 times out of a most of 12 gives a bar of 174.
    const double most = static_cast<double>(reasons.front().second);
    const double room = kWidth - label_width - kRight - 40;
    std::string content;
    double y = 8;
    for (const auto& [reason, times] : reasons) {
        const double width = std::max(room * static_cast<double>(times) / most, 1.0);
        content += "<text x=\"" + number(label_width - 6) + "\" y=\"" + number(y + 15) + "\" text-anchor=\"end\">" +
                   markup_text(reason_text(reason)) + "</text>\n";
        content += rect(label_width, y + 3, width, kBarHeight - 6, "reason-bar");
        content += "<text x=\"" + number(label_width + width + 6) + "\" y=\"" + number(y + 15) + "\">" +
                   std::to_string(times) + "</text>\n";
        y += kBarHeight;
    }
    return drawing("reasons", y + 8, content);
}

// A unit appears from its second outcome on. The heading's count comes from retests(), so the two
// must agree on what a retest is.
std::string retested_table(const std::vector<UnitHistory>& units) {
    std::string rows;
    for (const UnitHistory& unit : units) {
        if (unit.outcomes.size() < 2) {
            continue;
        }
        rows += "<tr><td>" + markup_text(unit.sn) + "</td><td>" + std::to_string(unit.outcomes.size()) + "</td><td>";
        for (std::size_t i = 0; i < unit.outcomes.size(); ++i) {
            const char* name = outcome_name(unit.outcomes[i]);
            rows += (i > 0 ? " → " : "") + std::string("<span class=\"") + name + "\">" + name + "</span>";
        }
        rows += "</td></tr>\n";
    }
    if (rows.empty()) {
        return "<p id=\"no-retests\">无</p>\n";
    }
    return "<table id=\"retests\">\n<tr><th>SN</th><th>次数</th><th>结果（按时间）</th></tr>\n" + rows + "</table>\n";
}

// The values' range widened to the limits and mean ± 3s, so that all are drawn.
std::pair<double, double> drawn_range(const GroupKey& key, const Summary& summary) {
    // Each limit may move either end: with values from 6 to 7 and a high limit of 5, low drops to
    // 5. With values from 4.9 to 5.1, limits 4.75 and 5.25, mean 5 and sd 0.1, the result is 4.7
    // to 5.3, set by the 3s lines.
    double low = summary.min;
    double high = summary.max;
    for (const std::optional<double>& end : {key.low, key.high}) {
        if (end) {
            low = std::min(low, *end);
            high = std::max(high, *end);
        }
    }
    if (summary.sd) {
        low = std::min(low, summary.mean - 3 * *summary.sd);
        high = std::max(high, summary.mean + 3 * *summary.sd);
    }
    return {low, high};
}

std::string histogram(const std::string& id, const GroupKey& key, const Summary& summary,
                      const std::vector<double>& values) {
    const auto [low, high] = drawn_range(key, summary);
    const svg::Scale across = svg::padded_scale(low, high, std::max(std::fabs(low) * 0.01, 0.5));
    // About the square root of the number of values, kept within 5 to 30: 10 values give 5 bins,
    // 100 give 10 and 2000 give 30.
    const int bins = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(values.size())))),
                                kFewestBins, kMostBins);
    // The bins cover the values, not the whole axis. When all values are equal their span would be
    // 0 and the division below would fail, so a fiftieth of the axis is used instead, and start is
    // moved half a bin down to put the value in the middle of the first bin.
    const double span = summary.max > summary.min ? summary.max - summary.min : (across.high - across.low) / 50;
    const double width = span / bins;
    const double start = summary.max > summary.min ? summary.min : summary.min - width / 2;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    for (double value : values) {
        // The largest value falls on the far edge and is pulled into the last bin: for 0 to 10 in
        // 5 bins of width 2, 10 gives 5 and becomes 4.
        const int bin = std::clamp(static_cast<int>((value - start) / width), 0, bins - 1);
        ++counts[static_cast<std::size_t>(bin)];
    }
    const int most = *std::max_element(counts.begin(), counts.end());
    // Counts are whole, so the step is at least 1. The top is rounded up to a full step: a most of
    // 7 with a step of 2 gives 8.
    const double count_step = std::max(svg::nice_step(most, 4), 1.0);
    const svg::Scale up{0, std::ceil(most / count_step) * count_step, count_step};
    const svg::Box box{kLeft, kHeader, kWidth - kLeft - kRight, kChartHeight};
    svg::Chart grid(id, box, across.low, across.high, up);
    grid.header("直方图", {}, "n=" + std::to_string(values.size()));
    grid.value_ticks();
    grid.time_ticks(across.step);
    std::string bars = "<g class=\"bars\" id=\"bars-" + id + "\">\n";
    for (int bin = 0; bin < bins; ++bin) {
        const int count = counts[static_cast<std::size_t>(bin)];
        if (count == 0) {
            continue;
        }
        const double left = grid.x(start + bin * width);
        const double right = grid.x(start + (bin + 1) * width);
        // Half a unit is left free on each side to part neighbouring bars, and a narrow bar keeps
        // a width of 1. SVG's y grows downwards, so the height is the base line's y minus the
        // top's.
        bars += rect(left + 0.5, grid.y(count), std::max(right - left - 1, 1.0), grid.y(0) - grid.y(count), "bar");
    }
    bars += "</g>\n";
    // A second chart over the same box and scales, so that its axes and lines can be put after the
    // bars and be painted over them. Both must keep the same arguments or the lines would no
    // longer fit the bars.
    svg::Chart marks(id + "-marks", box, across.low, across.high, up);
    marks.axes();
    for (const std::optional<double>& end : {key.low, key.high}) {
        if (end) {
            marks.marker(*end, "limit");
            // Inside the plot area, beside its line, clear of the header's notes.
            const bool at_right = marks.x(*end) > box.left + box.width * 0.85;
            // In the last 15% of the width, beyond x = 806.4, the label is set to the left of its
            // line so that it does not run out of the drawing.
            marks.label(marks.x(*end) + (at_right ? -4 : 4), box.top + 14, at_right ? "end" : "start",
                        limit_text(end), "label limit-label");
        }
    }
    marks.marker(summary.mean, "mean");
    // With a deviation of 0 both lines would fall on the mean, so they are left out.
    if (summary.sd && *summary.sd > 0) {
        marks.marker(summary.mean - 3 * *summary.sd, "sigma");
        marks.marker(summary.mean + 3 * *summary.sd, "sigma");
    }
    std::string axis_title = "<text class=\"title\" x=\"" + number(kLeft + box.width / 2) + "\" y=\"" +
                             number(box.bottom() + 36) + "\" text-anchor=\"middle\">" + markup_text(key.name) +
                             (key.unit.empty() ? "" : "（" + markup_text(key.unit) + "）") +
                             "：红线为上下限，橙色虚线为均值 ± 3s</text>\n";
    return drawing("histogram-" + id, box.bottom() + kFooter + 4, grid.svg() + bars + marks.svg() + axis_title);
}

std::string run_chart(const std::string& id, const GroupKey& key, const Group& group, const Summary& summary,
                      std::int64_t first_ms) {
    const auto [low, high] = drawn_range(key, summary);
    // Takes the same range and padding as the histogram's horizontal axis, so the two drawings of
    // a group can be compared.
    const svg::Scale up = svg::padded_scale(low, high, std::max(std::fabs(low) * 0.01, 0.5));
    std::vector<std::pair<std::int64_t, double>> in_time = group.values;
    // Works on a copy, as the group is const. Values of the same millisecond keep the order they
    // had.
    std::stable_sort(in_time.begin(), in_time.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A single value at first_ms would make the time axis 0 wide, so it covers at least a minute.
    // back() needs the group to hold at least one value.
    double span_h = std::max(static_cast<double>(in_time.back().first - first_ms) / kMsPerHour, 1.0 / 60);
    const svg::Box box{kLeft, kHeader, kWidth - kLeft - kRight, kChartHeight};
    svg::Chart chart("run-" + id, box, 0, span_h, up);
    chart.header("随时间变化", {}, "自 " + utc_text(first_ms) + "（UTC）起");
    // A missing limit is replaced by the edge of the scale, so a range open on one side is shaded
    // right up to that edge.
    if (key.low || key.high) {
        chart.band(key.low.value_or(up.low), key.high.value_or(up.high), "band");
    }
    chart.value_ticks();
    chart.time_ticks(svg::nice_step(span_h, 8));
    chart.axes();
    for (const std::optional<double>& end : {key.low, key.high}) {
        if (end) {
            chart.level(*end, "limit");
        }
    }
    svg::Points points;
    svg::Points failed;
    for (const auto& [ms, value] : in_time) {
        const double at = static_cast<double>(ms - first_ms) / kMsPerHour;
        points.emplace_back(at, value);
        // Marked by comparing the number with the limits, not by the recorded outcome. A value
        // equal to a limit is inside: with a high of 5.25, 5.25 stays plain and 5.26 is marked.
        // The caption's count is group.failures, a separate figure.
        if ((key.low && value < *key.low) || (key.high && value > *key.high)) {
            failed.emplace_back(at, value);
        }
    }
    chart.series("run-" + id, "#9ecae1", points);
    chart.dots(points, "dots");
    chart.dots(failed, "failed-dots");
    std::string axis_title = "<text class=\"title\" x=\"" + number(kLeft + box.width / 2) + "\" y=\"" +
                             number(box.bottom() + 36) + "\" text-anchor=\"middle\">时间（h）</text>\n";
    return drawing("run-chart-" + id, box.bottom() + kFooter + 4, chart.svg() + axis_title);
}

// The number counted from 1 goes into the ids of the heading and both drawings, which keeps those
// of one group apart from the next.
std::string group_section(std::size_t index, const GroupKey& key, const Group& group, std::int64_t first_ms) {
    const std::vector<double> values = values_of(group);
    const Summary summary = summarise(values);
    const std::string id = std::to_string(index + 1);
    return "<h2 id=\"group-" + id + "\">" + markup_text(group_title(key)) + "</h2>\n<p>" +
           markup_text(group_figures(key, group) + "；未通过 " + std::to_string(group.failures) + " 次") +
           "</p>\n<p class=\"script\">脚本 SHA-256：" +
           markup_text(key.script_sha256.empty() ? std::string("-") : key.script_sha256) + "</p>\n" +
           histogram(id, key, summary, values) + run_chart(id, key, group, summary, first_ms);
}

}  // namespace

// Puts the body together first and wraps it in the head at the end. period is kept unescaped
// because it is used twice, in the summary line and in the title, and each is escaped as a whole.
std::string report_page(const ShiftFigures& figures) {
    const std::vector<UnitHistory> units = figures.units();
    const OutcomeCounts& outcomes = figures.outcomes();
    const std::string period = period_text(figures);
    const std::string summary_line = "记录 " + std::to_string(figures.records()) + " 份，设备 " +
                                     std::to_string(units.size()) + " 台，测试站 " + stations_text(figures) + "，" +
                                     period;
    std::string body = "<h1>QX-D7 测试报告</h1>\n<p id=\"summary\">" + markup_text(summary_line) + "</p>\n";
    body += "<div class=\"yields\">\n" +
            yield_box("report-yield", "报告通过率", report_yield(outcomes), "通过的记录 / 全部记录") +
            yield_box("first-pass-yield", "一次通过率", first_pass_yield(units),
                      "在所选时段内第一份记录即通过的设备 / 第一份记录落在所选时段内的设备（时段前已测过的设备两边都不计）") +
            yield_box("final-yield", "最终通过率", final_yield(units), "所选时段内最后一份记录通过的设备 / 全部设备") +
            "</div>\n";
    body += "<p id=\"outcomes\">" + outcomes_text(outcomes) + "；未读到 SN 的记录 " +
            std::to_string(figures.without_sn()) + " 份（不计入按台统计）</p>\n";
    body += "<h2>未通过原因</h2>\n" + reasons_chart(figures);
    const Retests retested = retests(units);
    body += "<h2>复测设备 " + std::to_string(retested.units) + " 台</h2>\n" + retested_table(units);
    std::size_t index = 0;
    for (const auto& [key, group] : figures.groups()) {
        // first_ms() belongs to all the figures, not to the group, so the run charts share one
        // starting time and a group measured later begins further to the right.
        body += group_section(index++, key, group, figures.first_ms());
    }
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           markup_text("QX-D7 测试报告 " + period) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n" +
           body + "</body>\n</html>\n";
}

}  // namespace report
