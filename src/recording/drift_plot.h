#pragma once

// The drift of a repeat block: per checked value, its value in every cycle
// against the cycle number, drawn at the block's end as one self-contained
// HTML page (inline SVG, no script, nothing fetched) of the plot family
// (plot_page.h): the outcome and the unit at the top, then one chart per
// value stacked on one cycle axis, each with the limits of its expect lines
// (a band, or a level for one end), the failing cycles marked in red, and a
// least-squares straight line over every cycle with its slope per 1,000
// cycles in the chart's header.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "recording/plot_page.h"
#include "recording/svg_chart.h"
#include "support/replaced_file.h"

namespace recording {

// One checked value of the block: "L5.arrival_s" and its unit, with the limits of its expect line(s).
struct DriftSeries {
    std::string name;   // as the cycles CSV names the column, e.g. "L5.arrival_s"
    std::string unit;   // "s", "mA", "mm", "" ...
    std::optional<double> low;   // nothing for an open end
    std::optional<double> high;
};

class DriftPlot {
public:
    // Thinning, so that memory and the page stay small for any number of
    // cycles: up to kEveryCycle cycles every cycle is kept; beyond, the cycles
    // are cut into at most kColumns columns of equal width (the width doubles
    // as cycles come) and each column keeps per series its lowest and highest
    // value, and whether any of its cycles failed with the values of the
    // first that did. So at most kEveryCycle points per series are held
    // (kept_points()), every extreme still drawn. The fitted line and the
    // ranges are from running sums over every cycle, never from the thinned points.
    static constexpr std::size_t kEveryCycle = 4000;
    static constexpr std::size_t kColumns = 1000;

    // Like SamplePlot: makes the temporary file at once (a folder that cannot be written fails
    // before anything is sent: std::runtime_error "无法写入曲线文件：" + path), finish() puts it in place;
    // numbered: never replaces a file at path, writes NAME-2.EXT … (qxd7::ReplacedFile::commit_new).
    DriftPlot(const std::string& path, std::vector<DriftSeries> series,
              std::chrono::system_clock::time_point started, bool numbered);

    void set_unit(const PlotUnit& unit);
    // The device ID the page names the unit by ("设备 ID —" without it).
    void set_device_id(int id);

    // One completed cycle (numbered from 1, in order): per series its value (nothing: not measured in that
    // cycle) and whether the cycle failed (for any reason). Throws std::logic_error for values that are
    // not one per series, or a cycle number not above the last.
    void add_cycle(long cycle, const std::vector<std::optional<double>>& values, bool failed);

    // Writes the page once; the same PlotEnding as SamplePlot.
    void finish(const PlotEnding& ending = {});

    const std::string& path() const { return written_; }  // the path written once finish() did, else the path given
    std::string html() const;

    long cycles() const { return cycles_; }
    long failed_cycles() const { return failed_cycles_; }
    // The (cycle, value) points held for drawing, of all series: at most kEveryCycle per series.
    std::size_t kept_points() const;

    // The least-squares line of one series over every cycle it was measured in: value = intercept +
    // slope × cycle; none with fewer than two distinct cycles.
    struct Line {
        double slope = 0;
        double intercept = 0;
        double at(long cycle) const { return intercept + slope * static_cast<double>(cycle); }
    };
    std::optional<Line> fit(std::size_t series) const;

private:
    using Values = std::vector<std::optional<double>>;
    struct Point {
        long cycle = 0;
        double value = 0;
    };
    // Running sums over every value of a series, in Welford's form so that
    // a small drift of a large value keeps its digits.
    struct Totals {
        long long count = 0;
        double low = 0;
        double high = 0;
        double mean_cycle = 0;
        double mean_value = 0;
        double co_moment = 0;     // Σ (cycle − mean) (value − mean)
        double cycle_moment = 0;  // Σ (cycle − mean)²
        void add(long cycle, double value);
    };
    struct Cycle {
        long number = 0;
        bool failed = false;
        Values values;
    };
    struct Extremes {
        bool any = false;
        Point low;
        Point high;
    };
    struct Column {
        std::vector<Extremes> series;
        bool failed = false;
        Cycle first_failed;  // its values, for the marks
    };

    void keep(const Cycle& cycle);
    void double_columns();
    std::vector<Point> points(std::size_t series) const;
    // The failing cycles: every one, or the first of each column.
    std::vector<const Cycle*> failing() const;
    std::string outcome_text(bool& failed) const;
    svg::Scale value_scale(std::size_t series) const;
    std::string series_chart(std::size_t series, double top, const std::vector<const Cycle*>& failures) const;
    std::string charts_svg() const;

    qxd7::ReplacedFile file_;
    bool numbered_ = false;
    std::string written_;
    bool finished_ = false;
    std::vector<DriftSeries> series_;
    std::chrono::system_clock::time_point started_;
    PlotUnit unit_;
    std::optional<int> device_id_;
    PlotEnding ending_;

    long cycles_ = 0;
    long last_cycle_ = 0;
    long failed_cycles_ = 0;
    std::vector<Totals> totals_;
    // Every cycle while there are few; then the columns.
    std::vector<Cycle> every_;
    std::vector<Column> columns_;
    long column_width_ = 0;
};

}  // namespace recording
