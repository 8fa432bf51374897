/*
 * Passes a command's samples and move marks on to whichever of the CSV and the plot was asked for;
 * a recorder that was not named stays a null pointer and calls for it do nothing. The CSV grows
 * row by row, while the plot collects until finish_plot() turns it into a page. run_recorded()
 * wraps the command's work, so that the page is also written after an error or Ctrl+C, before the
 * exception goes on to the caller.
 */
#include "recording/recorders.h"

#include <iostream>
#include <stdexcept>
#include <utility>

#include "cli/output.h"
#include "support/interrupted.h"
#include "support/record_path.h"
#include "recording/sample_csv.h"

std::string opened_path(const std::string& given, const RecordingRun& run, const std::string& failure_message) {
    // A path without placeholders comes back untouched, and no folder is made for it.
    if (!qxd7::has_placeholder(given)) {
        return given;
    }
    std::string path = qxd7::resolved_record_path(given, run.unit.serial, run.start);
    qxd7::make_record_folders(path, failure_message + path);
    return path;
}

Recorders::Recorders(const std::optional<std::string>& csv_path, const std::optional<std::string>& plot_path,
                     RecordingRun run)
    : run_(std::move(run)) {
    // Every file is opened before any is emptied: when one of them fails, the
    // others keep what they held (and those made here go again).
    if (csv_path) {
        csv_ = std::make_unique<recording::SampleCsv>(opened_path(*csv_path, run_, "无法写入 CSV 文件："),
                                                      qxd7::has_placeholder(*csv_path));
    }
    // If opening the plot throws, csv_ is already a constructed member and is destroyed; as
    // start() has not run, its destructor removes a file it created and leaves an older one as it
    // was.
    if (plot_path) {
        plot_given_ = *plot_path;
        plot_ = std::make_unique<recording::SamplePlot>(opened_path(*plot_path, run_, "无法写入曲线文件："),
                                                        std::chrono::system_clock::now(),
                                                        qxd7::has_placeholder(*plot_path));
    }
    if (csv_) {
        csv_->start();
        if (run_.written) {
            run_.written("csv", csv_->path(), *csv_path);
        }
    }
}

Recorders::~Recorders() = default;

void Recorders::set_target(double target_mm, double tolerance_mm) {
    if (plot_) {
        plot_->set_target(target_mm, tolerance_mm);
    }
}

void Recorders::set_move_sent(std::chrono::steady_clock::time_point sent) {
    if (plot_) {
        plot_->set_move_sent(sent);
    }
}

void Recorders::set_arrival(std::chrono::steady_clock::time_point settled_from,
                            std::chrono::steady_clock::time_point completed, const std::string& elapsed_text) {
    if (plot_) {
        plot_->set_arrival(settled_from, completed, elapsed_text);
    }
}

void Recorders::set_unit(const recording::PlotUnit& unit) {
    if (plot_) {
        plot_->set_unit(unit);
    }
}

void Recorders::add(const qxd7::Sample& sample) {
    if (csv_) {
        csv_->add(sample);
    }
    if (plot_) {
        plot_->add(sample);
    }
}

std::optional<std::string> Recorders::finish_plot(const recording::PlotEnding& ending) {
    if (!plot_) {
        return std::nullopt;
    }
    // Moving the plot out first leaves plot_ null, so a second call returns nothing even when
    // finish() throws here, and later samples or marks no longer reach it.
    std::unique_ptr<recording::SamplePlot> plot = std::move(plot_);
    plot->finish(ending);
    if (run_.written) {
        run_.written("plot", plot->path(), plot_given_);
    }
    return plot->path();
}

namespace {

using recording::PlotEnding;

void announce_plot(Recorders& recorders, const PlotEnding& ending) {
    if (auto path = recorders.finish_plot(ending)) {
        std::cout << "曲线已保存：" << *path << "\n";
        flush_output();
    }
}

// After body has thrown: the command's own outcome is the one to report.
void save_plot_after_failure(Recorders& recorders, const PlotEnding& ending, bool announce) {
    // Both handlers drop what goes wrong in here, so that the bare throw in run_recorded() still
    // passes on the exception that body threw.
    try {
        if (announce) {
            announce_plot(recorders, ending);
        } else {
            recorders.finish_plot(ending);
        }
    } catch (const std::exception&) {
    } catch (const qxd7::Interrupted&) {
    }
}

}  // namespace

void run_recorded(Recorders& recorders, const std::function<bool()>& interrupted,
                  const std::function<void()>& body) {
    try {
        body();
    } catch (const qxd7::Interrupted&) {
        // Ctrl+C broke off a write, maybe to an output that takes nothing more.
        save_plot_after_failure(recorders, {PlotEnding::How::interrupted, {}}, false);
        throw;
    } catch (const std::exception& error) {
        save_plot_after_failure(recorders, {PlotEnding::How::failed, error.what()}, true);
        throw;
    }
    // Stands outside the try, so an error in writing or announcing the page goes straight to the
    // caller and is not taken for a failure of body.
    announce_plot(recorders, {interrupted() ? PlotEnding::How::interrupted : PlotEnding::How::completed, {}});
}
