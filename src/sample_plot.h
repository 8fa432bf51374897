#pragma once

// The picture of a run: status samples collected while a command runs, drawn
// at its end as one self-contained HTML page (inline SVG, no script, nothing
// fetched) with position, speed and current stacked on one time axis.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qxd7/sample.h"
#include "qxd7/replaced_file.h"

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
    // while there is no sample.
    explicit SamplePlot(const std::string& path,
                        std::chrono::system_clock::time_point started = std::chrono::system_clock::now());

    // Draws the target and the band target ± tolerance on the position chart.
    void set_target(double target_mm, double tolerance_mm);

    void add(const qxd7::Sample& sample);

    // Writes the page of what was collected and puts it in place; only the
    // first call writes. Called when the command ends, by its count, by
    // Ctrl+C or by an error; the destructor writes nothing.
    void finish();

    std::size_t samples() const { return count_; }
    const std::string& path() const { return file_.path(); }

    // The page finish() writes.
    std::string html() const;

private:
    static constexpr std::size_t kSeries = 3;  // position mm, speed stroke/s, current mA

    struct Point {
        std::int64_t time_us = 0;  // since the first sample
        double value = 0;
    };
    struct Column {
        bool used = false;
        std::array<Point, kSeries> low{};
        std::array<Point, kSeries> high{};
    };

    void keep(std::int64_t time_us, const std::array<double, kSeries>& values);
    void to_columns();
    std::vector<Point> points(std::size_t series) const;

    qxd7::ReplacedFile file_;
    bool finished_ = false;

    std::chrono::system_clock::time_point started_;
    std::optional<qxd7::Sample> first_;
    std::size_t count_ = 0;
    std::int64_t last_us_ = 0;
    std::array<double, kSeries> min_{};
    std::array<double, kSeries> max_{};
    std::optional<std::array<double, 2>> target_;  // mm, tolerance mm

    // Every sample while there are few; then the columns.
    std::vector<std::pair<std::int64_t, std::array<double, kSeries>>> every_;
    std::vector<Column> columns_;
    std::int64_t column_us_ = 0;
};

}  // namespace recording
