/*
 * Collects the samples of a run and draws them at its end as one page of stacked charts. add()
 * keeps every sample at first; once there are too many, it sorts them into time columns that hold
 * just the extremes and the first fault, so memory stays bounded however long the run is. finish()
 * builds the page through html(), which converts all times to seconds on one axis, fills a
 * PageData and lets the draw functions add their charts to a ChartStack from top to bottom.
 * Target, move and arrival marks must therefore be set before finish().
 */
#include "recording/sample_plot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qxd7/number_text.h"
#include "qxd7/servo.h"
#include "recording/local_time.h"
#include "recording/sample_csv.h"
#include "recording/svg_chart.h"

namespace recording {

namespace {

using qxd7::fixed;
using Clock = std::chrono::steady_clock;

using namespace plot_geometry;

constexpr double kStrokeMm = 30;  // the position axis keeps to the stroke unless a value lies outside
constexpr double kErrorTolerances = 4;  // the error chart spans ± this many tolerances

const char* const kPositionColour = "#1f77b4";
const char* const kErrorColour = "#6a3d9a";
const char* const kSpeedColour = "#d62728";
const char* const kCurrentColour = "#2ca02c";
const char* const kStatusColour = "#8c564b";

std::string range_note(bool any, double low, double high, int decimals, const std::string& unit) {
    return any ? plot_range_text(low, high, decimals, unit) : std::string("无采样");
}

// A scale from low to high kept inside the stroke, unless a value lies outside.
svg::Scale position_scale(double low, double high) {
    // Each end is held back on its own: samples from 0.2 to 29.8 mm never get an axis beyond 0 to
    // 30, while a sample at 31 frees the upper end only. The step is computed again because the
    // cut changes the span.
    svg::Scale scale = svg::padded_scale(low, high, 1.0);
    scale.low = low >= 0 ? std::max(scale.low, 0.0) : scale.low;
    scale.high = high <= kStrokeMm ? std::min(scale.high, kStrokeMm) : scale.high;
    scale.step = svg::nice_step(scale.high - scale.low, 5);
    return scale;
}

svg::Points shifted(const svg::Points& points, double by) {
    svg::Points out = points;
    for (auto& point : out) {
        point.second += by;
    }
    return out;
}

// The time ranges where points lie above limit (above) or below -limit.
std::vector<std::pair<double, double>> beyond(const svg::Points& points, double limit, bool above) {
    // With limit 2, the points (0, 1), (1, 3), (2, 4), (3, 0), (4, 5) give the ranges 1 to 2 and 4
    // to 4: a lone point outside makes a range of no length. The points must come in time order.
    std::vector<std::pair<double, double>> ranges;
    bool open = false;
    for (const auto& [seconds, value] : points) {
        bool out = above ? value > limit : value < -limit;
        if (out && open) {
            ranges.back().second = seconds;
        } else if (out) {
            ranges.emplace_back(seconds, seconds);
        }
        open = out;
    }
    return ranges;
}

svg::Points clipped(svg::Points points, double limit) {
    for (auto& point : points) {
        // std::clamp needs its lower bound not above the upper one, so limit must not be negative.
        point.second = std::clamp(point.second, -limit, limit);
    }
    return points;
}

// What the charts are drawn from, on the page's time axis (seconds).
struct PageData {
    bool any = false;  // samples
    double span_s = 1;
    // Taken over all samples, not just the drawn points. Without samples these are no measured
    // values, so the charts ask `any` before they use them.
    std::array<double, 4> low{};   // of position mm, speed mm/s, current mA, status code
    std::array<double, 4> high{};
    std::array<svg::Points, 4> series;
    std::array<svg::Points, 4> faults;  // the samples with a status code
    std::optional<std::array<double, 2>> target;  // mm, tolerance mm
    bool move_sent = false;  // time 0 is the move frame
    std::optional<double> arrival_s;
    double settled_s = 0;  // when the arrival's stretch was complete
    std::string elapsed_text;
};

// The charts one below the other on the shared time axis, each with the
// markers of the move.
class ChartStack {
public:
    // The page is held by reference and must outlive the stack. The time step is chosen once, so
    // that the ticks of all charts stand below each other.
    explicit ChartStack(const PageData& page) : page_(page), time_step_(svg::nice_step(page.span_s, 8)) {}

    // The next chart, with its header and ticks (those of the scale when
    // value_ticks is empty); add() puts it on the page.
    svg::Chart next(const std::string& id, double plot_height, const svg::Scale& scale, const std::string& title,
                    const std::vector<std::pair<std::string, std::string>>& notes, const std::string& range_note,
                    const std::vector<std::pair<double, std::string>>& value_ticks = {}) {
        // A chart starts kHeader below the end of the one before. The position chart has its top
        // at 34 and moves height_ to 34 + 170 + 30 = 234, so the next one starts at 268. The place
        // is taken here and not in add(), so next() has to be called in the order of the page.
        svg::Chart chart(id, {kLeft, height_ + kHeader, kWidth - kLeft - kRight, plot_height}, 0.0, page_.span_s,
                         scale);
        height_ += kHeader + plot_height + kFooter;
        chart.header(title, notes, range_note);
        if (value_ticks.empty()) {
            chart.value_ticks();
        } else {
            chart.value_ticks(value_ticks);
        }
        chart.time_ticks(time_step_);
        return chart;
    }

    // Call this after the curves are in the chart: axes and markers come last, and SVG paints
    // later elements over earlier ones.
    void add(svg::Chart& chart) {
        chart.axes();
        if (page_.move_sent) {
            chart.marker(0.0, "marker-move");  // over the value axis: the move is time 0
        }
        if (page_.arrival_s) {
            chart.marker(*page_.arrival_s, "marker-arrival");
        }
        svg_ += chart.svg();
    }

    double height() const { return height_; }
    const std::string& svg() const { return svg_; }

private:
    const PageData& page_;
    double time_step_;
    double height_ = 0;
    std::string svg_;
};

// Position, with the target, and the labels of the markers.
void draw_position(ChartStack& stack, const PageData& page) {
    // These bounds serve the axis alone and are widened to take in the target band, so the target
    // shows even if no sample came near it. The range note below still gives the sampled values.
    double low = page.any ? page.low[0] : 0.0;
    double high = page.any ? page.high[0] : 1.0;
    std::vector<std::pair<std::string, std::string>> notes;
    if (page.target) {
        const auto [target, tolerance] = *page.target;
        low = std::min(low, target - tolerance);
        high = std::max(high, target + tolerance);
        notes.emplace_back("目标 " + fixed(target, 3) + " mm ± " + fixed(tolerance, 3) + " mm", "note target-label");
    }
    svg::Chart chart = stack.next("position", 170, position_scale(low, high), "位置（mm）", notes,
                                  range_note(page.any, page.low[0], page.high[0], 3, "mm"));
    if (page.target) {
        const auto [target, tolerance] = *page.target;
        chart.band(target - tolerance, target + tolerance, "band");
        chart.level(target, "target");
    }
    if (page.arrival_s) {
        chart.stretch(*page.arrival_s, page.settled_s, "settle");
    }
    chart.series("position", kPositionColour, page.series[0]);
    chart.dots(page.faults[0], "fault");
    const svg::Box& box = chart.box();
    if (page.move_sent) {
        // The two marker labels sit on lines of their own, 14 and 30 units below the top, so they
        // do not run into each other when the arrival follows the move closely.
        chart.label(chart.x(0.0) + 4, box.top + 14, "start", "移动指令", "marker-label move-label");
    }
    if (page.arrival_s) {
        const std::string text = "到达 " + page.elapsed_text + " s";
        const double at = chart.x(*page.arrival_s);
        // A label that would cross the right edge is put to the left of its marker and anchored at
        // its end instead.
        const bool room = at + 4 + svg::text_width(text) <= box.right();
        chart.label(room ? at + 4 : at - 4, box.top + 30, room ? "start" : "end", text, "marker-label arrival-label");
    }
    stack.add(chart);
}

// The position error of a move, over a few tolerances around 0.
void draw_error(ChartStack& stack, const PageData& page) {
    // Reads the target unasked, so it may be called only when one is set, as html() does.
    const auto [target, tolerance] = *page.target;
    // A tolerance of 0.05 mm gives an axis of ± 0.2 mm. A tolerance of 0 would leave an axis
    // without height, so ± 0.1 mm is used then.
    const double limit = tolerance > 0 ? kErrorTolerances * tolerance : 0.1;
    const svg::Points error = shifted(page.series[0], -target);
    // Both must come from the error before it is clipped, as no clipped value lies beyond the
    // limit. The range note, too, gives the true extremes.
    const auto above = beyond(error, limit, true);
    const auto below = beyond(error, limit, false);
    std::vector<std::pair<std::string, std::string>> notes{
        {"误差带 ± " + fixed(tolerance, 3) + " mm", "note band-label"}};
    if (page.arrival_s) {
        notes.emplace_back("阴影：稳定段", "note settle-label");
    }
    if (!above.empty() || !below.empty()) {
        notes.emplace_back("超出 ± " + fixed(limit, 3) + " mm 处贴边画出", "note clip-label");
    }
    svg::Chart chart = stack.next("error", 130, {-limit, limit, svg::nice_step(2 * limit, 4)}, "位置误差（mm）", notes,
                                  range_note(page.any, page.low[0] - target, page.high[0] - target, 3, "mm"));
    chart.band(-tolerance, tolerance, "error-band");
    chart.level(0.0, "target");
    if (page.arrival_s) {
        chart.stretch(*page.arrival_s, page.settled_s, "settle");
    }
    chart.series("error", kErrorColour, clipped(error, limit));
    chart.edge_strips(above, true, "clip");
    chart.edge_strips(below, false, "clip");
    chart.dots(clipped(shifted(page.faults[0], -target), limit), "fault");
    stack.add(chart);
}

// Speed (series 1) or current (series 2).
void draw_plain(ChartStack& stack, const PageData& page, std::size_t s) {
    // s also indexes PageData's arrays and must be 1 or 2; any other value would be labelled as
    // current.
    const bool speed = s == 1;
    const char* id = speed ? "speed" : "current";
    const char* unit = speed ? "mm/s" : "mA";
    svg::Chart chart = stack.next(
        id, 130, svg::padded_scale(page.any ? page.low[s] : 0.0, page.any ? page.high[s] : 1.0, speed ? 1.0 : 10.0),
        std::string(speed ? "速度" : "电流") + "（" + unit + "）", {},
        range_note(page.any, page.low[s], page.high[s], speed ? 3 : 0, unit));
    chart.series(id, speed ? kSpeedColour : kCurrentColour, page.series[s]);
    chart.dots(page.faults[s], "fault");
    stack.add(chart);
}

// The status code: a step line, each change labelled where there is room.
void draw_status(ChartStack& stack, const PageData& page) {
    // At least 1, so that the axis keeps a height when every code is 0.
    const double highest = page.any ? std::max(page.high[3], 1.0) : 1.0;
    const auto code_text = [](double code) { return qxd7::hex_byte(static_cast<int>(code)); };
    svg::Chart chart = stack.next(
        "status", 56, {0.0, highest, highest}, "状态码", {},
        page.any ? "范围 " + code_text(page.low[3]) + " ～ " + code_text(page.high[3]) : std::string("无采样"),
        {{0.0, "0x00"}, {highest, code_text(highest)}});
    const svg::Points& codes = page.series[3];
    chart.series("status", kStatusColour, codes, true);
    // Far to the left of the page, so that the first change always finds room.
    double last_label_x = -1e9;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto& [seconds, code] = codes[i];
        // No label for a run that starts with code 0 or while the code stays the same; a later
        // return to 0 is a change and is labelled 0x00.
        if ((i == 0 && code == 0) || (i > 0 && code == codes[i - 1].second)) {
            continue;
        }
        const double at = chart.x(seconds);
        // The distance counts from the last label drawn, not from the last change: with changes at
        // x 100, 130 and 145, the second is passed over and the third labelled, being 45 away from
        // the first.
        if (at - last_label_x < 40) {
            continue;
        }
        const std::string text = code_text(code);
        const bool room = at + 3 + svg::text_width(text) <= chart.box().right();
        chart.label(room ? at + 3 : at - 3, std::max(chart.y(code) - 4, chart.box().top + 10), room ? "start" : "end",
                    text, "label status-change");
        last_label_x = at;
    }
    stack.add(chart);
}

}  // namespace

// The start time passed in is a fallback: the page uses the first sample's own time as soon as
// there is one.
SamplePlot::SamplePlot(const std::string& path, std::chrono::system_clock::time_point started, bool numbered)
    : file_(path, "无法写入曲线文件：" + path), numbered_(numbered), written_(path), started_(started) {}

void SamplePlot::set_target(double target_mm, double tolerance_mm) {
    // The sign of the tolerance is dropped, because the charts take target - tolerance as the
    // lower edge of the band. Having a target also brings in the error chart and changes the
    // wording of the outcome.
    target_ = std::array<double, 2>{target_mm, std::fabs(tolerance_mm)};
}

void SamplePlot::set_move_sent(Clock::time_point sent) {
    // Moves the zero of the page's time axis from the first sample to this moment, also for
    // samples already collected, since times are converted only when the page is built.
    move_sent_ = sent;
}

void SamplePlot::set_arrival(Clock::time_point settled_from, Clock::time_point completed,
                             const std::string& elapsed_text) {
    arrival_ = ArrivalMark{settled_from, completed, elapsed_text};
}

void SamplePlot::set_unit(const PlotUnit& unit) {
    unit_ = unit;
}

void SamplePlot::add(const qxd7::Sample& sample) {
    if (!first_) {
        // The whole sample is kept: its steady time is the zero of the stored times, and the
        // page's head takes the ID and the start from it.
        first_ = sample;
    }
    using namespace std::chrono;
    // A sample timed before the first one counts as time 0; a negative time would give an index
    // before the first column in keep().
    std::int64_t time_us =
        std::max<std::int64_t>(0, duration_cast<microseconds>(sample.steady_time - first_->steady_time).count());
    const qxd7::Feedback& feedback = sample.feedback;
    Values values{qxd7::raw_to_mm(feedback.position), qxd7::mm_per_second(feedback.speed),
                  static_cast<double>(feedback.current), static_cast<double>(feedback.status)};
    for (std::size_t s = 0; s < kSeries; ++s) {
        // Extremes and count are updated before any thinning, so the page states them for all
        // samples. The first sample sets both ends, whatever the arrays held.
        min_[s] = count_ == 0 ? values[s] : std::min(min_[s], values[s]);
        max_[s] = count_ == 0 ? values[s] : std::max(max_[s], values[s]);
    }
    ++count_;
    last_us_ = std::max(last_us_, time_us);
    if (columns_.empty() && every_.size() < kEveryPoint) {
        every_.emplace_back(time_us, values);
        return;
    }
    // Happens once: from here on columns_ is not empty, every_ stays empty, and this sample and
    // all later ones go to keep().
    if (columns_.empty()) {
        to_columns();
    }
    keep(time_us, values);
}

void SamplePlot::to_columns() {
    columns_.assign(kColumns, Column{});
    // Columns start 1 ms wide, and keep() widens them as needed while the stored samples are
    // replayed. The replay runs in the order of arrival, so the first fault of a column stays the
    // first.
    column_us_ = 1000;
    for (const auto& [time_us, values] : every_) {
        keep(time_us, values);
    }
    every_.clear();
    every_.shrink_to_fit();
}

void SamplePlot::keep(std::int64_t time_us, const Values& values) {
    // Columns double in width, pairwise merged, until the time fits.
    while (time_us / column_us_ >= static_cast<std::int64_t>(kColumns)) {
        for (std::size_t j = 0; j < kColumns / 2; ++j) {
            // Merging in place works because column j is written after 2j and 2j + 1 have been
            // read, and neither lies before j. When the width goes from 1000 to 2000 µs, columns 4
            // and 5 (4000 to 5999 µs) become column 2.
            Column merged = columns_[2 * j];
            const Column& later = columns_[2 * j + 1];
            if (later.used) {
                for (std::size_t s = 0; s < kSeries; ++s) {
                    // merged.used still tells whether the earlier half held samples; if not, the
                    // later half's values are taken as they are. It is therefore set only after
                    // this loop.
                    if (!merged.used || later.low[s].value < merged.low[s].value) {
                        merged.low[s] = later.low[s];
                    }
                    if (!merged.used || later.high[s].value > merged.high[s].value) {
                        merged.high[s] = later.high[s];
                    }
                }
                // The earlier half's fault wins, so a column keeps the first one of its time.
                if (!merged.faulted && later.faulted) {
                    merged.faulted = true;
                    merged.fault_us = later.fault_us;
                    merged.fault = later.fault;
                }
                merged.used = true;
            }
            columns_[j] = merged;
        }
        // The upper half still holds columns that were merged into the lower one; left there, they
        // would be drawn a second time at wrong places.
        std::fill(columns_.begin() + kColumns / 2, columns_.end(), Column{});
        column_us_ *= 2;
    }
    Column& column = columns_[static_cast<std::size_t>(time_us / column_us_)];
    for (std::size_t s = 0; s < kSeries; ++s) {
        Point point{time_us, values[s]};
        // Strict comparisons keep the earliest of equal values. The time is stored with each
        // extreme, so a peak is drawn where it occurred and not at the column's edge.
        if (!column.used || point.value < column.low[s].value) {
            column.low[s] = point;
        }
        if (!column.used || point.value > column.high[s].value) {
            column.high[s] = point;
        }
    }
    // Index 3 is the status code. The whole sample is kept, so that its dots stand at the same
    // time in every chart.
    if (!column.faulted && values[3] != 0) {
        column.faulted = true;
        column.fault_us = time_us;
        column.fault = values;
    }
    // Set last, as the loop above reads it to see whether this is the column's first sample.
    column.used = true;
}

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
        // A column gives at most two points per series, its lowest and highest in order of time,
        // so short peaks survive the thinning. Where both are the same moment, as with a constant
        // value, one point is enough.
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

std::vector<std::pair<std::int64_t, SamplePlot::Values>> SamplePlot::faults() const {
    std::vector<std::pair<std::int64_t, Values>> found;
    // Only one of the two stores holds samples at a time, so going through both finds nothing
    // twice.
    for (const auto& sample : every_) {
        if (sample.second[3] != 0) {
            found.push_back(sample);
        }
    }
    for (const Column& column : columns_) {
        if (column.faulted) {
            found.emplace_back(column.fault_us, column.fault);
        }
    }
    return found;
}

double SamplePlot::page_seconds(std::int64_t time_us) const {
    // Stored times count from the first sample. If that came 0.5 s after the move was sent, a
    // stored 20000 µs becomes 0.52 s on the page; without a move it stays 0.02 s.
    double first = first_ && move_sent_ ? page_seconds(first_->steady_time) : 0.0;
    return first + static_cast<double>(time_us) / 1e6;
}

double SamplePlot::page_seconds(Clock::time_point time) const {
    // With neither a move nor a sample the time is its own origin and gives 0.
    Clock::time_point origin = move_sent_ ? *move_sent_ : first_ ? first_->steady_time : time;
    return std::chrono::duration<double>(time - origin).count();
}

std::string SamplePlot::outcome_text(bool& failed) const {
    using How = PlotEnding::How;
    // Set before the first return, so that an interrupted or failed run is marked whether it had a
    // target or not.
    failed = ending_.how != How::completed;
    if (!target_) {  // watch
        return "共 " + std::to_string(count_) + " 个采样，" + plot_ending_text(ending_);
    }
    if (failed) {
        return ending_.how == How::interrupted ? plot_ending_text(ending_) : ending_.message;
    }
    // The order of the tests matters: an arrival is reported even with no samples, and only a run
    // with neither counts as a dry run.
    if (arrival_) {
        return "已到达目标位置，用时 " + arrival_->elapsed_text + " 秒";
    }
    if (count_ == 0) {
        return "报文预览：未连接硬件，无实际回读";  // a dry run samples nothing
    }
    // The command ended normally and did sample, but no arrival was set: the page shows this as a
    // failure although ending_ says completed.
    failed = true;
    return "未确认到位";
}

std::string SamplePlot::html() const {
    const std::string id = first_ ? std::to_string(first_->id) : std::string("—");
    const auto started = first_ ? first_->system_time : started_;
    const std::string when = plot_date_time_text(started);
    const std::string heading = "QX-D7 状态曲线";
    const std::string title = heading + " " + when + "，设备 ID " + id + "，" + std::to_string(count_) + " 个采样";
    std::string timing = "开始 " + when + "，本地时间 " + local_time_text(started) + "；" +
                         std::to_string(count_) + " 个采样";
    if (count_ > 0) {
        timing += "，时间轴上从 " + fixed(page_seconds(std::int64_t{0}), 3) + " s 到 " +
                  fixed(page_seconds(last_us_), 3) + " s";
    }

    PageData page;
    page.any = count_ > 0;
    page.low = min_;
    page.high = max_;
    for (std::size_t s = 0; s < kSeries; ++s) {
        for (const Point& point : points(s)) {
            page.series[s].emplace_back(page_seconds(point.time_us), point.value);
        }
    }
    for (const auto& [time_us, values] : faults()) {
        for (std::size_t s = 0; s < kSeries; ++s) {
            page.faults[s].emplace_back(page_seconds(time_us), values[s]);
        }
    }
    page.target = target_;
    page.move_sent = move_sent_.has_value();
    // One time axis for every chart: from time 0 to the last thing drawn.
    page.span_s = page.any ? page_seconds(last_us_) : 0.0;
    // The stretch may be complete later than the last sample drawn, so the axis is extended to
    // hold it.
    if (arrival_) {
        page.arrival_s = page_seconds(arrival_->settled_from);
        page.settled_s = page_seconds(arrival_->completed);
        page.elapsed_text = arrival_->elapsed_text;
        page.span_s = std::max(page.span_s, page.settled_s);
    }
    // The axis must not have length 0. A single sample without a move spans 0 s and gets 1 s; two
    // samples 20 ms apart keep their 0.02 s.
    page.span_s = std::max(page.span_s, count_ > 1 ? 1e-6 : 1.0);

    ChartStack stack(page);
    draw_position(stack, page);
    // draw_error() depends on this test. The order of the calls is the order of the charts on the
    // page.
    if (target_) {
        draw_error(stack, page);
    }
    draw_plain(stack, page, 1);
    draw_plain(stack, page, 2);
    draw_status(stack, page);

    const double height = stack.height() + kAxisTitle;
    // Centred under the plot area, not the page: 92 + (960 - 92 - 24) / 2 = 514.
    const std::string axis_title = "<text class=\"title\" x=\"" + svg::number(kLeft + (kWidth - kLeft - kRight) / 2) +
                                   "\" y=\"" + svg::number(height - 8) + "\" text-anchor=\"middle\">" +
                                   (move_sent_ ? "时间（s，自移动指令起）" : "时间（s，自第一次查询起）") + "</text>\n";

    PlotPageTop top;
    top.title = title;
    top.heading = heading;
    // Fills top.failed as well, through the reference.
    top.outcome = outcome_text(top.failed);
    top.unit = plot_unit_text(id, unit_);
    top.timing = timing;
    return plot_page_html(top, "", plot_svg(height, stack.svg() + axis_title));
}

void SamplePlot::finish(const PlotEnding& ending) {
    if (finished_) {
        return;
    }
    // Set before the page is written, so a call that throws is not tried again by the next one.
    finished_ = true;
    // Must come before html(), whose outcome line reads ending_. The page is complete in memory
    // before commit_page() touches the file, and written_ then takes the path it really got, which
    // may be a numbered one.
    ending_ = ending;
    written_ = commit_page(file_, html(), numbered_, written_);
}

}  // namespace recording
