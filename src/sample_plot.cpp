/*
 * Collects samples while a command runs and draws them as an HTML page at its end. add() updates
 * the ranges and stores the sample, first as it is and, once there are too many, in time columns
 * that keep() widens as the run grows. html() reads that state without changing it, gets its
 * curves from points() and scales both axes to the data. finish() writes the page once and commits
 * it.
 */
#include "sample_plot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qxd7/number_text.h"
#include "qxd7/servo.h"
#include "sample_csv.h"

namespace recording {

namespace {

using qxd7::fixed;

// Page geometry, in SVG user units (pixels at 100 %).
constexpr double kWidth = 960;
constexpr double kLeft = 92;    // room for the tick labels
constexpr double kRight = 24;
constexpr double kChartHeight = 220;
constexpr double kTop = 34;     // chart title and value range
constexpr double kBottom = 40;  // time tick labels
// Strip below the last chart that holds the title of the time axis.
constexpr double kAxisLabel = 26;

struct Chart {
    const char* id;
    const char* title;
    const char* unit;
    const char* colour;
    int decimals;  // of the value range
};

// In the order of the values array built in add(): html() uses one index for the chart, its range
// and its points.
const Chart kCharts[] = {
    {"position", "位置", "mm", "#1f77b4", 3},
    {"speed", "速度", "行程/s", "#d62728", 3},
    {"current", "电流", "mA", "#2ca02c", 0},
};

struct Scale {
    double low;
    double high;
    double step;  // between ticks
};

// Rounds range / ticks to 1, 2, 5 or 10 times a power of ten, so the number of ticks drawn is only
// near the one asked for. A range of 3.3 with 5 ticks gives 0.66, norm 6.6 and a step of 0.5.
// range must be above zero for the logarithm.
double nice_step(double range, int ticks) {
    double raw = range / ticks;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double norm = raw / magnitude;
    double nice = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
    return nice * magnitude;
}

// Decimals needed to tell ticks apart: 1 for a step of 0.5, 2 for 0.02, 0 for 20. The 1e-9 keeps a
// rounding error in the logarithm of 0.1 from asking for a second decimal.
int step_decimals(double step) {
    int decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(decimals, 0, 6);
}

// The value axis: the values' range with a margin, never empty.
Scale value_scale(double low, double high) {
    // Equal values would leave no height to divide by. A constant 15 becomes 13.5 to 16.5, then
    // 13.35 to 16.65 with the margin; a constant 0 is padded by 1 on both sides.
    if (high - low < 1e-9) {
        double pad = std::max(std::fabs(low) * 0.1, 1.0);
        low -= pad;
        high += pad;
    }
    double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
    return {low, high, nice_step(high - low, 5)};
}

// Coordinates are kept to a tenth of a unit, which keeps the page short.
std::string number(double value) {
    return fixed(value, 1);
}

// A tick within a millionth of a step of zero is written as exactly 0, so a rounding rest or a
// negative zero does not reach the label.
std::string tick_label(double value, double step) {
    return fixed(std::fabs(value) < step * 1e-6 ? 0.0 : value, step_decimals(step));
}

// content goes into the page without escaping, so it must hold no markup characters; the callers
// here pass fixed words and formatted numbers.
std::string text(double x, double y, const std::string& anchor, const std::string& content,
                 const std::string& css_class = "label") {
    return "<text class=\"" + css_class + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" +
           anchor + "\">" + content + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& css_class) {
    return "<line class=\"" + css_class + "\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" +
           number(x2) + "\" y2=\"" + number(y2) + "\"/>\n";
}

// The cut positions rely on the four-digit year of utc_text; the milliseconds are dropped.
std::string date_time_text(std::chrono::system_clock::time_point time) {
    std::string iso = utc_text(time);  // 2026-12-31T08:30:59.123Z
    return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
}

}  // namespace

SamplePlot::SamplePlot(const std::string& path, std::chrono::system_clock::time_point started)
    : file_(path, "无法写入曲线文件：" + path), started_(started) {}

void SamplePlot::set_target(double target_mm, double tolerance_mm) {
    // The sign of the tolerance is dropped, so target + tolerance is never the lower edge of the
    // band. A later call replaces the earlier target.
    target_ = std::array<double, 2>{target_mm, std::fabs(tolerance_mm)};
}

void SamplePlot::add(const qxd7::Sample& sample) {
    if (!first_) {
        first_ = sample;
    }
    using namespace std::chrono;
    // Clamped at 0 because keep() turns the time into a column index.
    std::int64_t time_us =
        std::max<std::int64_t>(0, duration_cast<microseconds>(sample.steady_time - first_->steady_time).count());
    const qxd7::Feedback& feedback = sample.feedback;
    std::array<double, kSeries> values{qxd7::raw_to_mm(feedback.position), qxd7::stroke_per_second(feedback.speed),
                                       static_cast<double>(feedback.current)};
    // The ranges are taken from every sample before any thinning, so the range text is exact
    // however many points are drawn.
    for (std::size_t s = 0; s < kSeries; ++s) {
        min_[s] = count_ == 0 ? values[s] : std::min(min_[s], values[s]);
        max_[s] = count_ == 0 ? values[s] : std::max(max_[s], values[s]);
    }
    ++count_;
    last_us_ = std::max(last_us_, time_us);
    // The first 2000 samples are stored whole. The next one finds every_ full and moves everything
    // to columns, and from then on columns_ is not empty, which is what marks the thinned state
    // here and in points().
    if (columns_.empty() && every_.size() < kEveryPoint) {
        every_.emplace_back(time_us, values);
        return;
    }
    if (columns_.empty()) {
        to_columns();
    }
    keep(time_us, values);
}

void SamplePlot::to_columns() {
    columns_.assign(kColumns, Column{});
    // Starts at 1 ms per column, so 1000 columns cover one second; keep() divides by this width,
    // so it must be set before the replay below.
    column_us_ = 1000;
    for (const auto& [time_us, values] : every_) {
        keep(time_us, values);
    }
    every_.clear();
    every_.shrink_to_fit();
}

void SamplePlot::keep(std::int64_t time_us, const std::array<double, kSeries>& values) {
    // Columns double in width, pairwise merged, until the time fits.
    while (time_us / column_us_ >= static_cast<std::int64_t>(kColumns)) {
        // Columns 2j and 2j + 1 become column j. Working upward in place is sound, since j is
        // never ahead of the pair still to be read. For a sample at 2.5 s the width goes from 1 ms
        // to 2 ms to 4 ms, and the sample lands in column 625.
        for (std::size_t j = 0; j < kColumns / 2; ++j) {
            Column merged = columns_[2 * j];
            const Column& later = columns_[2 * j + 1];
            if (later.used) {
                for (std::size_t s = 0; s < kSeries; ++s) {
                    // An unused earlier column holds only default zeros, so the later one's points
                    // are taken without comparing.
                    if (!merged.used || later.low[s].value < merged.low[s].value) {
                        merged.low[s] = later.low[s];
                    }
                    if (!merged.used || later.high[s].value > merged.high[s].value) {
                        merged.high[s] = later.high[s];
                    }
                }
                merged.used = true;
            }
            columns_[j] = merged;
        }
        // The upper half has been merged downward; left in place, its old points would be counted
        // again at later times.
        std::fill(columns_.begin() + kColumns / 2, columns_.end(), Column{});
        column_us_ *= 2;
    }
    Column& column = columns_[static_cast<std::size_t>(time_us / column_us_)];
    for (std::size_t s = 0; s < kSeries; ++s) {
        Point point{time_us, values[s]};
        // The used flag is set only after the loop, so the first sample of a column becomes both
        // low and high in all series.
        if (!column.used || point.value < column.low[s].value) {
            column.low[s] = point;
        }
        if (!column.used || point.value > column.high[s].value) {
            column.high[s] = point;
        }
    }
    column.used = true;
}

// Returns the points in drawing order. In the thinned state each used column gives its low and
// high sorted by time, so the line runs from left to right, and a single point when both have the
// same time.
std::vector<SamplePlot::Point> SamplePlot::points(std::size_t series) const {
    std::vector<Point> drawn;
    if (columns_.empty()) {
        for (const auto& [time_us, values] : every_) {
            drawn.push_back({time_us, values[series]});
        }
        return drawn;
    }
    for (const Column& column : columns_) {
        if (!column.used) {
            continue;
        }
        Point first = column.low[series];
        Point second = column.high[series];
        if (second.time_us < first.time_us) {
            std::swap(first, second);
        }
        drawn.push_back(first);
        if (second.time_us != first.time_us) {
            drawn.push_back(second);
        }
    }
    return drawn;
}

std::string SamplePlot::html() const {
    const int id = first_ ? static_cast<int>(first_->id) : 0;
    const std::string when = date_time_text(first_ ? first_->system_time : started_);
    const std::string heading = "QX-D7 状态曲线";
    std::string summary = when + "，设备 ID " + (first_ ? std::to_string(id) : std::string("—")) + "，" +
                          std::to_string(count_) + " 个采样";

    const double plot_left = kLeft;
    const double plot_right = kWidth - kRight;
    const double plot_width = plot_right - plot_left;
    // Keeps the divisor in x_of above zero: a run with no sample or one gets an axis of 1 s, and
    // several samples at the same time get 1 µs.
    const double span_s = std::max(static_cast<double>(last_us_) / 1e6, count_ > 1 ? 1e-6 : 1.0);
    const double time_step = nice_step(span_s, 8);
    auto x_of = [&](std::int64_t time_us) {
        return plot_left + static_cast<double>(time_us) / 1e6 / span_s * plot_width;
    };

    // One band of kChartHeight per series: the 3 must follow kSeries.
    const double height = kChartHeight * 3 + kAxisLabel;
    std::string svg = "<svg width=\"" + number(kWidth) + "\" height=\"" +
                      number(height) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(height) + "\">\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + number(kWidth) + "\" height=\"" + number(height) +
           "\" fill=\"#ffffff\"/>\n";

    for (std::size_t s = 0; s < kSeries; ++s) {
        const Chart& chart = kCharts[s];
        // The first chart's plot area runs from y 34 to 180, the second's from 254 to 400.
        const double top = kChartHeight * static_cast<double>(s) + kTop;
        const double bottom = kChartHeight * static_cast<double>(s + 1) - kBottom;
        double low = count_ > 0 ? min_[s] : 0.0;
        double high = count_ > 0 ? max_[s] : 1.0;
        if (s == 0 && target_) {
            // The position axis is widened to take in the whole target band, even when no sample
            // came near it.
            low = std::min(low, (*target_)[0] - (*target_)[1]);
            high = std::max(high, (*target_)[0] + (*target_)[1]);
        }
        const Scale scale = value_scale(low, high);
        auto y_of = [&](double value) {
            // SVG y grows downward, so scale.low maps to bottom and scale.high to top.
            return bottom - (value - scale.low) / (scale.high - scale.low) * (bottom - top);
        };

        svg += "<g class=\"chart\" id=\"chart-" + std::string(chart.id) + "\">\n";
        svg += text(plot_left, top - 12, "start", std::string(chart.title) + "（" + chart.unit + "）", "title");
        std::string range = count_ > 0 ? "范围 " + fixed(min_[s], chart.decimals) + " ～ " +
                                             fixed(max_[s], chart.decimals) + " " + chart.unit
                                       : std::string("无采样");
        svg += text(plot_right, top - 12, "end", range, "range");

        // Value ticks and grid.
        for (double k = std::ceil(scale.low / scale.step - 1e-9); k * scale.step <= scale.high + scale.step * 1e-9;
             ++k) {
            // Computed from the tick's count, not by adding steps, so rounding errors do not pile
            // up. An axis from 13.35 to 16.65 with step 0.5 starts at k = 27, which is 13.5, and
            // ends at 16.5.
            double tick = k * scale.step;
            double y = y_of(tick);
            svg += line(plot_left, y, plot_right, y, "grid");
            svg += line(plot_left - 5, y, plot_left, y, "axis");
            svg += text(plot_left - 8, y + 4, "end", tick_label(tick, scale.step));
        }
        // Time ticks, on every chart.
        for (double k = 0; k * time_step <= span_s + time_step * 1e-9; ++k) {
            // Time ticks start at 0, the first sample; a span of 10 s gets a step of 1 s.
            double tick = k * time_step;
            double x = plot_left + tick / span_s * plot_width;
            svg += line(x, top, x, bottom, "grid");
            svg += line(x, bottom, x, bottom + 5, "axis");
            svg += text(x, bottom + 18, "middle", tick_label(tick, time_step));
        }
        if (s == 0 && target_) {
            // Band and target line are added before the curve, so the curve is painted over them.
            // The height is at least 0.5 so that a tolerance of 0 still leaves a visible band.
            double band_top = y_of((*target_)[0] + (*target_)[1]);
            double band_bottom = y_of((*target_)[0] - (*target_)[1]);
            svg += "<rect class=\"band\" x=\"" + number(plot_left) + "\" y=\"" + number(band_top) + "\" width=\"" +
                   number(plot_width) + "\" height=\"" + number(std::max(band_bottom - band_top, 0.5)) + "\"/>\n";
            double y = y_of((*target_)[0]);
            svg += line(plot_left, y, plot_right, y, "target");
            svg += text(plot_right - 4, band_top - 4, "end",
                        "目标 " + fixed((*target_)[0], 3) + " mm ± " + fixed((*target_)[1], 3) + " mm", "target-label");
        }
        svg += line(plot_left, top, plot_left, bottom, "axis");
        svg += line(plot_left, bottom, plot_right, bottom, "axis");

        std::string coordinates;
        // Without samples the list stays empty, and the chart shows just its axes and grid.
        for (const Point& point : points(s)) {
            if (!coordinates.empty()) {
                coordinates += ' ';
            }
            coordinates += number(x_of(point.time_us)) + "," + number(y_of(point.value));
        }
        svg += "<polyline class=\"series\" id=\"" + std::string(chart.id) + "\" stroke=\"" + chart.colour +
               "\" points=\"" + coordinates + "\"/>\n";
        svg += "</g>\n";
    }
    svg += text((plot_left + plot_right) / 2, height - 8, "middle", "时间（s，自第一次查询起）", "title");
    svg += "</svg>\n";

    return "<!DOCTYPE html>\n"
           "<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           heading + " " + summary +
           "</title>\n<style>\n"
           "body { margin: 16px; background: #ffffff; color: #222222; font-family: sans-serif; }\n"
           "h1 { font-size: 20px; margin: 0 0 4px 0; }\n"
           "p { margin: 0 0 8px 0; }\n"
           "svg text { font-family: sans-serif; font-size: 12px; fill: #333333; }\n"
           "svg text.title { font-size: 14px; font-weight: bold; }\n"
           "svg text.target-label { fill: #2a7a2a; paint-order: stroke; stroke: #ffffff; stroke-width: 3px; }\n"
           ".grid { stroke: #e4e4e4; stroke-width: 1; }\n"
           ".axis { stroke: #444444; stroke-width: 1; }\n"
           ".series { fill: none; stroke-width: 1.5; stroke-linejoin: round; }\n"
           ".band { fill: #2ca02c; fill-opacity: 0.15; }\n"
           ".target { stroke: #2a7a2a; stroke-width: 1; stroke-dasharray: 6 4; }\n"
           "</style>\n</head>\n<body>\n<h1>" +
           heading + "</h1>\n<p>" + summary + "</p>\n" + svg + "</body>\n</html>\n";
}

void SamplePlot::finish() {
    if (finished_) {
        return;
    }
    // Set before writing, so a call after a failed write returns without a second attempt.
    finished_ = true;
    file_.write(html());
    // The page is written in full before the commit puts it in place of path.
    file_.commit();
}

}  // namespace recording
