/*
 * Gathers a value per checked series from each cycle and turns them into the drift page. add_cycle
 * feeds two stores: running totals, which give the fitted line and the ranges, and the drawing
 * store, which is every_ at first and columns_ once every_ is full. Only one of these two holds
 * cycles at a time, and an empty columns_ marks the first stage. finish renders everything through
 * html, charts_svg and series_chart, then commits the file once, so cycles have to be added, and
 * the unit and device ID set, before it.
 */
#include "recording/drift_plot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "qxd7/number_text.h"
#include "recording/local_time.h"
#include "recording/svg_chart.h"

namespace recording {

namespace {

using namespace plot_geometry;
using qxd7::fixed;

constexpr double kChartHeight = 150;
constexpr double kCyclesPerSlope = 1000;  // the slope is written per this many cycles

// Taken in turn by series index, so with six colours the seventh series has the first one's colour
// again.
const char* const kSeriesColours[] = {"#1f77b4", "#6a3d9a", "#2ca02c", "#8c564b", "#17becf", "#bcbd22"};

// The drift page's own rules, after the family's style sheet.
const char* const kDriftStyle =
    ".limit { stroke: #2a7a2a; stroke-width: 1.5; stroke-dasharray: 6 4; }\n"
    ".fit { stroke: #e65100; stroke-width: 2; stroke-dasharray: 10 4; }\n"
    ".fail-strip { fill: #ff1744; }\n"
    "svg text.limit-label { fill: #2a7a2a; }\n"
    "svg text.fit-label { fill: #e65100; font-weight: bold; }\n"
    "svg text.fail-label { fill: #b71c1c; }\n"
    ".nothing { font-size: 16px; color: #555555; }\n";

// A number as short as it can be written to six places: 0.05, 12, -3.125.
std::string short_number(double value) {
    std::string text = fixed(value, 6);
    // Zeros are only stripped after a decimal point, as those of a whole number are digits that
    // count. "12.000000" becomes "12." and then loses the point too.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// Four significant figures, with its sign: +0.01235, -3.000, 0.
std::string signed_figures(double value) {
    if (value == 0 || !std::isfinite(value)) {
        return "0";
    }
    // The power of ten sets the places: 0.012 has floor(log10) = -2 and gets 3 + 2 = 5, while
    // 12345 would get -1 and is clamped to 0. Zero never gets here, as its logarithm is not
    // finite.
    int decimals = std::clamp(3 - static_cast<int>(std::floor(std::log10(std::fabs(value)))), 0, 9);
    std::string text = fixed(value, decimals);
    return text == "0" || text[0] == '-' ? text : "+" + text;
}

// Places enough to tell the values of a scale's step apart.
int decimals_for(double step) {
    // One place more than the step needs: 0.5 gives ceil(0.301) + 1 = 2, and 20 gives ceil(-1.301)
    // + 1 = 0. The 1e-9 keeps a rounding error in the logarithm of an exact power such as 0.001
    // from adding a place.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)) + 1, 0, 6);
}

std::string with_unit(const std::string& text, const std::string& unit) {
    return unit.empty() ? text : text + " " + unit;
}

// Needs at least one limit, as the last return dereferences high without a test; series_chart
// checks this before calling.
std::string limits_text(const DriftSeries& series) {
    if (series.low && series.high) {
        return with_unit("界限 " + short_number(*series.low) + " ～ " + short_number(*series.high), series.unit);
    }
    if (series.low) {
        return with_unit("下限 " + short_number(*series.low), series.unit);
    }
    return with_unit("上限 " + short_number(*series.high), series.unit);
}

}  // namespace

void DriftPlot::Totals::add(long cycle, double value) {
    // The first value sets both ends, because the initial zeros are not measurements.
    low = count == 0 ? value : std::min(low, value);
    high = count == 0 ? value : std::max(high, value);
    ++count;
    const double x = static_cast<double>(cycle);
    // dx is taken from the old mean, while the moments below multiply it by differences from the
    // new means; the update is only exact with this mix, so the order of these lines matters.
    // Cycles 1, 2, 3 with values 10, 12, 14 end with co_moment 4 and cycle_moment 2.
    const double dx = x - mean_cycle;
    mean_cycle += dx / static_cast<double>(count);
    mean_value += (value - mean_value) / static_cast<double>(count);
    co_moment += dx * (value - mean_value);
    cycle_moment += dx * (x - mean_cycle);
}

// totals_ is sized from series_, not from the parameter, which has been moved from by then. This
// relies on series_ being declared before totals_ in the class.
DriftPlot::DriftPlot(const std::string& path, std::vector<DriftSeries> series,
                     std::chrono::system_clock::time_point started, bool numbered)
    : file_(path, "无法写入曲线文件：" + path),
      numbered_(numbered),
      written_(path),
      series_(std::move(series)),
      started_(started),
      totals_(series_.size()) {}

void DriftPlot::set_unit(const PlotUnit& unit) {
    unit_ = unit;
}

void DriftPlot::set_device_id(int id) {
    device_id_ = id;
}

void DriftPlot::add_cycle(long cycle, const std::vector<std::optional<double>>& values, bool failed) {
    // Both checks come before any member changes, so a rejected cycle leaves the totals and counts
    // as they were.
    if (values.size() != series_.size()) {
        throw std::logic_error("漂移曲线：每个循环的数值个数须与检查项个数相同");
    }
    if (cycle < 1 || cycle <= last_cycle_) {
        throw std::logic_error("漂移曲线：循环序号须从 1 起递增");
    }
    last_cycle_ = cycle;
    ++cycles_;
    failed_cycles_ += failed ? 1 : 0;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        // A series not measured in this cycle is left out of its totals, so each series has its
        // own count.
        if (values[s]) {
            totals_[s].add(cycle, *values[s]);
        }
    }
    Cycle kept{cycle, failed, values};
    if (columns_.empty() && every_.size() < kEveryCycle) {
        every_.push_back(std::move(kept));
        return;
    }
    if (columns_.empty()) {
        Column empty;
        empty.series.resize(series_.size());
        columns_.assign(kColumns, empty);
        // The width must be set before keep divides by it. Replaying the stored cycles in their
        // order gives the same columns as if they had been thinned from the start.
        column_width_ = 1;
        for (const Cycle& earlier : every_) {
            keep(earlier);
        }
        every_.clear();
        every_.shrink_to_fit();
    }
    keep(kept);
}

void DriftPlot::keep(const Cycle& cycle) {
    // Doubles until the cycle fits. At width 4 the columns reach cycle 4000; cycle 4001 gives 4000
    // / 4 = 1000, one past the end, so the width becomes 8 and it lands in column 500.
    while ((cycle.number - 1) / column_width_ >= static_cast<long>(kColumns)) {
        double_columns();
    }
    Column& column = columns_[static_cast<std::size_t>((cycle.number - 1) / column_width_)];
    for (std::size_t s = 0; s < series_.size(); ++s) {
        if (!cycle.values[s]) {
            continue;
        }
        Extremes& extremes = column.series[s];
        const Point point{cycle.number, *cycle.values[s]};
        // The strict comparison keeps the earliest cycle among equal values.
        if (!extremes.any || point.value < extremes.low.value) {
            extremes.low = point;
        }
        if (!extremes.any || point.value > extremes.high.value) {
            extremes.high = point;
        }
        extremes.any = true;
    }
    // Cycles arrive in rising order, so the first failure stored is also the lowest numbered in
    // the column.
    if (cycle.failed && !column.failed) {
        column.failed = true;
        column.first_failed = cycle;
    }
}

void DriftPlot::double_columns() {
    // Pairwise merged, in place: column j takes columns 2j and 2j + 1.
    for (std::size_t j = 0; j < kColumns / 2; ++j) {
        // Working upwards is what makes this safe in place: column j is written only after columns
        // 2j and 2j + 1 have been read, and later steps read higher ones.
        Column merged = std::move(columns_[2 * j]);
        Column& later = columns_[2 * j + 1];
        for (std::size_t s = 0; s < series_.size(); ++s) {
            const Extremes& next = later.series[s];
            Extremes& into = merged.series[s];
            if (next.any && (!into.any || next.low.value < into.low.value)) {
                into.low = next.low;
            }
            if (next.any && (!into.any || next.high.value > into.high.value)) {
                into.high = next.high;
            }
            into.any = into.any || next.any;
        }
        // The even column covers the earlier cycles, so its failure wins and the later one is
        // taken only when it has none.
        if (!merged.failed && later.failed) {
            merged.failed = true;
            merged.first_failed = std::move(later.first_failed);
        }
        columns_[j] = std::move(merged);
    }
    Column empty;
    empty.series.resize(series_.size());
    // The upper half still holds columns already merged or moved from. They are reset with one
    // Extremes per series, as keep indexes into that vector without resizing it.
    std::fill(columns_.begin() + kColumns / 2, columns_.end(), empty);
    column_width_ *= 2;
}

std::size_t DriftPlot::kept_points() const {
    std::size_t points = every_.size() * series_.size();
    for (const Column& column : columns_) {
        for (const Extremes& extremes : column.series) {
            // Counts two per measured series even where the lowest and highest are the same point.
            // With the failing cycle's values a column holds at most three per series, so 1000
            // columns stay at 3000.
            points += extremes.any ? 2 : 0;
        }
        points += column.failed ? series_.size() : 0;
    }
    return points;
}

std::optional<DriftPlot::Line> DriftPlot::fit(std::size_t series) const {
    const Totals& totals = totals_.at(series);
    // With fewer than two cycles there is no spread to divide by, and the slope would be
    // undefined.
    if (totals.count < 2 || totals.cycle_moment <= 0) {
        return std::nullopt;
    }
    Line line;
    line.slope = totals.co_moment / totals.cycle_moment;
    // The fitted line passes through the point of means. Moments 4 and 2 with means 2 and 12 give
    // slope 2 and intercept 12 - 2 × 2 = 8.
    line.intercept = totals.mean_value - line.slope * totals.mean_cycle;
    return line;
}

std::vector<DriftPlot::Point> DriftPlot::points(std::size_t series) const {
    std::vector<Point> drawn;
    for (const Cycle& cycle : every_) {
        if (cycle.values[series]) {
            drawn.push_back({cycle.number, *cycle.values[series]});
        }
    }
    for (const Column& column : columns_) {
        const Extremes& extremes = column.series[series];
        if (!extremes.any) {
            continue;
        }
        Point first = extremes.low;
        Point second = extremes.high;
        // The two extremes are put in cycle order so that the curve runs left to right. If one
        // cycle is both, as in a column with a single value, it is drawn once.
        if (second.cycle < first.cycle) {
            std::swap(first, second);
        }
        drawn.push_back(first);
        if (second.cycle != first.cycle) {
            drawn.push_back(second);
        }
    }
    return drawn;
}

// The pointers lead into every_ and columns_, so they hold only until the next add_cycle.
std::vector<const DriftPlot::Cycle*> DriftPlot::failing() const {
    std::vector<const Cycle*> found;
    for (const Cycle& cycle : every_) {
        if (cycle.failed) {
            found.push_back(&cycle);
        }
    }
    for (const Column& column : columns_) {
        if (column.failed) {
            found.push_back(&column.first_failed);
        }
    }
    return found;
}

std::string DriftPlot::outcome_text(bool& failed) const {
    // A block that ran to its end still counts as failed here if any of its cycles did.
    failed = ending_.how != PlotEnding::How::completed || failed_cycles_ > 0;
    std::string text = "共 " + std::to_string(cycles_) + " 个循环";
    if (failed_cycles_ > 0) {
        text += "（" + std::to_string(failed_cycles_) + " 个未通过）";
    }
    return text + "，" + plot_ending_text(ending_);
}

svg::Scale DriftPlot::value_scale(std::size_t s) const {
    // Every value, the limits and the fitted line.
    const DriftSeries& series = series_[s];
    const Totals& totals = totals_[s];
    bool any = totals.count > 0;
    double low = any ? totals.low : 0.0;
    double high = any ? totals.high : 1.0;
    for (const std::optional<double>& limit : {series.low, series.high}) {
        if (limit) {
            // Without measurements the 0 to 1 default must not widen the scale, so the first limit
            // replaces it and the second extends from there.
            low = any ? std::min(low, *limit) : *limit;
            high = any ? std::max(high, *limit) : *limit;
            any = true;
        }
    }
    if (const std::optional<Line> line = fit(s)) {
        // The line is drawn from cycle 1 to the last one even if the series was measured in only
        // some of them, so its ends can lie beyond every value.
        for (long cycle : {1L, last_cycle_}) {
            low = std::min(low, line->at(cycle));
            high = std::max(high, line->at(cycle));
        }
    }
    return svg::padded_scale(low, high, std::fabs(high) > 0 ? std::fabs(high) * 0.1 : 1.0);
}

std::string DriftPlot::series_chart(std::size_t s, double top, const std::vector<const Cycle*>& failures) const {
    const DriftSeries& series = series_[s];
    const Totals& totals = totals_[s];
    const std::optional<Line> line = fit(s);
    // At least 1, so the axis has a width even before any cycle was added.
    const double span = static_cast<double>(std::max(last_cycle_, 1L));
    const svg::Scale scale = value_scale(s);

    std::vector<std::pair<std::string, std::string>> notes;
    if (line) {
        // A slope of 0.000012 mm per cycle is written as "+0.01200 mm".
        notes.emplace_back(
            with_unit("拟合：每 1000 个循环 " + signed_figures(line->slope * kCyclesPerSlope), series.unit),
            "note fit-label");
    }
    if (series.low || series.high) {
        notes.emplace_back(limits_text(series), "note limit-label");
    }
    const std::string range = totals.count > 0
                                  ? plot_range_text(totals.low, totals.high, decimals_for(scale.step), series.unit)
                                  : std::string("无测量值");
    const std::string title = series.unit.empty() ? series.name : series.name + "（" + series.unit + "）";
    const std::string id = "series-" + std::to_string(s + 1);

    svg::Chart chart(id, {kLeft, top + kHeader, kWidth - kLeft - kRight, kChartHeight}, 0.0, span, scale);
    // A name is mostly Latin letters, which run wider in the bold title than text_width allows for.
    chart.header(title, notes, range, svg::text_width(title, 14) * 1.25);
    chart.value_ticks();
    // The step is never below 1, as a tick between two cycles would stand for nothing.
    chart.time_ticks(std::max(svg::nice_step(span, 8), 1.0));
    if (series.low && series.high) {
        chart.band(*series.low, *series.high, "band");
    }
    for (const std::optional<double>& limit : {series.low, series.high}) {
        if (limit) {
            chart.level(*limit, "limit");
        }
    }
    svg::Points values;
    for (const Point& point : points(s)) {
        values.emplace_back(static_cast<double>(point.cycle), point.value);
    }
    chart.series(id, kSeriesColours[s % std::size(kSeriesColours)], values);
    if (line) {
        chart.segment(1.0, line->at(1), static_cast<double>(last_cycle_), line->at(last_cycle_), "fit");
    }
    // A failing cycle is a red dot at its value, or a red strip along the
    // bottom where this series was not measured in it.
    svg::Points marks;
    std::vector<std::pair<double, double>> unmeasured;
    for (const Cycle* cycle : failures) {
        const auto number = static_cast<double>(cycle->number);
        if (cycle->values[s]) {
            marks.emplace_back(number, *cycle->values[s]);
        } else {
            unmeasured.emplace_back(number, number);
        }
    }
    chart.dots(marks, "fault");
    chart.edge_strips(unmeasured, false, "fail-strip");
    chart.axes();  // last of the axis lines, as the browser check looks for them
    return chart.svg();
}

std::string DriftPlot::charts_svg() const {
    // Collected once and shared, since each chart marks the failing cycles of the whole block,
    // whichever check they failed.
    const std::vector<const Cycle*> failures = failing();
    std::string charts;
    double top = 0;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        charts += series_chart(s, top, failures);
        top += kHeader + kChartHeight + kFooter;
    }
    const double height = top + kAxisTitle;
    const std::string axis_title = "<text class=\"title\" x=\"" + svg::number(kLeft + (kWidth - kLeft - kRight) / 2) +
                                   "\" y=\"" + svg::number(height - 8) + "\" text-anchor=\"middle\">循环（第 N 个）</text>\n";
    return plot_svg(height, charts + axis_title);
}

std::string DriftPlot::html() const {
    const std::string when = plot_date_time_text(started_);
    const std::string heading = "QX-D7 循环漂移曲线";
    std::string timing = "开始 " + when + "，本地时间 " + local_time_text(started_) + "；" + std::to_string(cycles_) +
                         " 个循环";
    if (failed_cycles_ > 0) {
        timing += "，" + std::to_string(failed_cycles_) + " 个未通过";
    }
    // Columns exist only once thinning has begun, so a shorter block's page does not mention them.
    if (!columns_.empty()) {
        timing += "；每 " + std::to_string(column_width_) + " 个循环一列，画出每列的最低值和最高值";
    }

    PlotPageTop top;
    top.title = heading + " " + when + "，" + std::to_string(cycles_) + " 个循环";
    top.heading = heading;
    // outcome_text also sets top.failed, so the outcome's wording and its colour come from the
    // same decision.
    top.outcome = outcome_text(top.failed);
    top.unit = plot_unit_text(device_id_ ? std::to_string(*device_id_) : std::string("—"), unit_);
    top.timing = timing;
    const std::string body = series_.empty()
                                 ? std::string("<p class=\"nothing\" id=\"nothing-checked\">重复块中没有检查项</p>\n")
                                 : charts_svg();
    return plot_page_html(top, kDriftStyle, body);
}

void DriftPlot::finish(const PlotEnding& ending) {
    if (finished_) {
        return;
    }
    // Set before the write, so a write that throws is not tried again by another call. ending_
    // must be stored before html(), which reads it.
    finished_ = true;
    ending_ = ending;
    written_ = commit_page(file_, html(), numbered_, written_);
}

}  // namespace recording
