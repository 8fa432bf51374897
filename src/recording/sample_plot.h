#pragma once

// The picture of a run: status samples collected while a command runs, drawn
// at its end as one self-contained HTML page (inline SVG, no script, nothing
// fetched): the outcome and the unit at the top, then position, the position
// error of a move, speed, current and the status code stacked on one time
// axis. The charts are drawn with the vocabulary of svg_chart.h.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qxd7/sample.h"
#include "recording/plot_page.h"
#include "support/replaced_file.h"

namespace recording {

class SamplePlot {
public:
    // Thinning, so that memory and the page stay small for any number of
    // samples: up to kEveryPoint samples every sample is drawn; beyond, the
    // run's time span is cut into at most kColumns equal columns and each
    // series keeps its lowest and its highest sample of each column (so at
    // most 2 × kColumns points per series, every peak still drawn).
    static constexpr std::size_t kEveryPoint = 2000;
    static constexpr std::size_t kColumns = 1000;

    // Makes the temporary file that finish() puts in place of path (UTF-8),
    // so that a folder that cannot be written fails before anything is sent;
    // until then path keeps what it holds, and for good when finish() fails
    // or never comes. Throws std::runtime_error "无法写入曲线文件：" + path;
    // the same when finish() cannot write. started: the time in the title
    // while there is no sample. numbered: finish() never replaces a file at
    // path, it writes NAME-2.EXT, … then (ReplacedFile::commit_new).
    explicit SamplePlot(const std::string& path,
                        std::chrono::system_clock::time_point started = std::chrono::system_clock::now(),
                        bool numbered = false);

    // A move: the target on the position chart, and the chart of the
    // position error with the band ± tolerance.
    void set_target(double target_mm, double tolerance_mm);
    // When the move frame went out: time 0 of the page, marked on every chart
    // (without it, time 0 is the first sample's).
    void set_move_sent(std::chrono::steady_clock::time_point sent);
    // The arrival: the stretch in the band from settled_from until the query
    // that completed it began (shaded), marked at settled_from; elapsed_text
    // is the "用时" the console printed.
    void set_arrival(std::chrono::steady_clock::time_point settled_from,
                     std::chrono::steady_clock::time_point completed, const std::string& elapsed_text);
    void set_unit(const PlotUnit& unit);

    void add(const qxd7::Sample& sample);

    // Writes the page of what was collected, ended as `ending` says, and
    // puts it in place; only the first call writes. Called when the command
    // ends, by its count, by Ctrl+C or by an error; the destructor writes
    // nothing.
    void finish(const PlotEnding& ending = {});

    std::size_t samples() const { return count_; }
    // The path written once finish() did, else the path given.
    const std::string& path() const { return written_; }

    // The page finish() writes.
    std::string html() const;

private:
    static constexpr std::size_t kSeries = 4;  // position mm, speed mm/s, current mA, status code

    struct Point {
        std::int64_t time_us = 0;  // since the first sample
        double value = 0;
    };
    using Values = std::array<double, kSeries>;
    struct Column {
        bool used = false;
        std::array<Point, kSeries> low{};
        std::array<Point, kSeries> high{};
        // The column's first sample with a status code, for its marks.
        bool faulted = false;
        std::int64_t fault_us = 0;
        Values fault{};
    };

    void keep(std::int64_t time_us, const Values& values);
    void to_columns();
    std::vector<Point> points(std::size_t series) const;
    // The samples with a non-zero status code: every one, or one per column.
    std::vector<std::pair<std::int64_t, Values>> faults() const;
    // Seconds on the page's time axis of a time since the first sample.
    double page_seconds(std::int64_t time_us) const;
    double page_seconds(std::chrono::steady_clock::time_point time) const;
    // The line at the top; failed: whether it is shown as a failure.
    std::string outcome_text(bool& failed) const;

    qxd7::ReplacedFile file_;
    bool numbered_ = false;
    std::string written_;
    bool finished_ = false;

    std::chrono::system_clock::time_point started_;
    std::optional<qxd7::Sample> first_;
    std::size_t count_ = 0;
    std::int64_t last_us_ = 0;
    Values min_{};
    Values max_{};
    std::optional<std::array<double, 2>> target_;  // mm, tolerance mm
    std::optional<std::chrono::steady_clock::time_point> move_sent_;
    struct ArrivalMark {
        std::chrono::steady_clock::time_point settled_from;
        std::chrono::steady_clock::time_point completed;
        std::string elapsed_text;
    };
    std::optional<ArrivalMark> arrival_;
    PlotUnit unit_;
    PlotEnding ending_;

    // Every sample while there are few; then the columns.
    std::vector<std::pair<std::int64_t, Values>> every_;
    std::vector<Column> columns_;
    std::int64_t column_us_ = 0;
};

}  // namespace recording
