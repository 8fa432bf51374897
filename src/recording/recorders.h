#pragma once

// What a command records of its status samples: one CSV row each (--csv) and
// a plot of the whole run at its end (--plot).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qxd7/sample.h"
#include "recording/sample_plot.h"

namespace recording {
class SampleCsv;
}  // namespace recording

// What the recorders of a command know of the run they belong to.
struct RecordingRun {
    recording::PlotUnit unit;  // for the plot, and for "{sn}" in the paths
    std::chrono::system_clock::time_point start = std::chrono::system_clock::now();  // for "{utc}"
    // Told of each file once it is written: "csv" or "plot", the path
    // written, the path as given.
    std::function<void(const std::string&, const std::string&, const std::string&)> written;
    int device_id = 1;  // for a page that draws no samples, which carry it otherwise
};

// The path a recorder opens for the path given: as given, or with "{sn}" and
// "{utc}" resolved by run, its folders made (a failure throws
// failure_message + the path).
std::string opened_path(const std::string& given, const RecordingRun& run, const std::string& failure_message);

class Recorders {
public:
    // Opens the files that are named, so that a path that cannot be written
    // fails (std::runtime_error) before the command sends anything; then,
    // only when all of them opened, empties the CSV. A path with "{sn}" or
    // "{utc}" (support/record_path.h) is resolved with run's unit and start,
    // its folders made, and it never replaces a file (NAME-2.EXT, …).
    Recorders(const std::optional<std::string>& csv_path, const std::optional<std::string>& plot_path,
              RecordingRun run = {});
    ~Recorders();
    Recorders(const Recorders&) = delete;
    Recorders& operator=(const Recorders&) = delete;

    // What the plot draws beside the samples (sample_plot.h).
    void set_target(double target_mm, double tolerance_mm);
    void set_move_sent(std::chrono::steady_clock::time_point sent);
    void set_arrival(std::chrono::steady_clock::time_point settled_from,
                     std::chrono::steady_clock::time_point completed, const std::string& elapsed_text);
    void set_unit(const recording::PlotUnit& unit);
    void add(const qxd7::Sample& sample);

    // Writes the plot of what was collected, ended as `ending` says, once;
    // returns its path, or nothing when no plot was asked for or it was
    // already written.
    std::optional<std::string> finish_plot(const recording::PlotEnding& ending);

private:
    RecordingRun run_;
    std::unique_ptr<recording::SampleCsv> csv_;
    std::unique_ptr<recording::SamplePlot> plot_;
    std::string plot_given_;
};

// Runs body, then writes the plot and announces it on standard output
// ("曲线已保存：" + path). When body throws, the plot of what was collected is
// still written and announced before the error goes on to be reported; after
// qxd7::Interrupted (Ctrl+C broke off a write) it is written, not announced.
// The plot states the ending: the error's message, Ctrl+C (qxd7::Interrupted,
// or interrupted() true once body is done), or completed.
void run_recorded(Recorders& recorders, const std::function<bool()>& interrupted,
                  const std::function<void()>& body);
