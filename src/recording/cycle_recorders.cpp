/*
 * Connects a repeat block's events to its record files. The constructor opens the page and then
 * the CSV, and picks out the checked slots that have numeric limits. cycle_ended then passes each
 * finished cycle to whichever of the two is open, and block_ended finishes the page. series_slots_
 * and the page's series are filled together and share one index, which keeps the values handed
 * over in line with the charts. The plan is held by reference, so it must outlive the object.
 */
#include "recording/cycle_recorders.h"

#include <chrono>
#include <iostream>
#include <utility>

#include "cli/output.h"
#include "recording/cycle_csv.h"
#include "recording/drift_plot.h"
#include "support/record_path.h"

namespace {

// The limits a check draws on the page: a range's ends, or an equal number as both; nothing for a text check.
std::optional<recording::DriftSeries> drawn_series(const CycleValueSlot& slot) {
    // The slot must have a check, as it is dereferenced unconditionally; the constructor tests for
    // one before calling.
    const Expectation& check = *slot.check;
    recording::DriftSeries series{slot.column(), measured_unit(slot.name).value_or(""), std::nullopt, std::nullopt};
    if (check.kind == Expectation::Kind::range && !is_text_name(slot.name)) {
        series.low = check.low;
        series.high = check.high;
    } else if (check.kind == Expectation::Kind::equals && check.expected_number) {
        series.low = series.high = check.expected_number;
    } else {
        return std::nullopt;
    }
    return series;
}

}  // namespace

CycleRecorders::CycleRecorders(const BlockPlan& plan, RecordingRun run) : plan_(plan), run_(std::move(run)) {
    const RepeatOptions& options = plan.options;
    if (options.plot_path) {
        std::vector<recording::DriftSeries> series;
        for (std::size_t slot = 0; slot < plan.slots.size(); ++slot) {
            if (plan.slots[slot].check) {
                if (std::optional<recording::DriftSeries> drawn = drawn_series(plan.slots[slot])) {
                    series.push_back(std::move(*drawn));
                    series_slots_.push_back(slot);
                }
            }
        }
        // Sized before series is moved into the page below. cycle_ended reuses this buffer and
        // overwrites every entry, so no value carries over from an earlier cycle.
        series_values_.resize(series.size());
        const std::string& given = *options.plot_path;
        plot_ = std::make_unique<recording::DriftPlot>(opened_path(given, run_, "无法写入曲线文件："), std::move(series),
                                                       std::chrono::system_clock::now(), qxd7::has_placeholder(given));
        plot_->set_unit(run_.unit);
        plot_->set_device_id(run_.device_id);
    }
    if (options.cycles_path) {
        const std::string& given = *options.cycles_path;
        // The path as given is what is tested for a placeholder, not the one opened_path returns.
        csv_ = std::make_unique<recording::CycleCsv>(opened_path(given, run_, "无法写入 CSV 文件："), plan,
                                                     qxd7::has_placeholder(given));
        if (run_.written) {
            run_.written("csv", csv_->path(), given);
        }
    }
}

// Defaulted here, where CycleCsv and DriftPlot are complete: their unique_ptrs cannot delete types
// that the header only declares.
CycleRecorders::~CycleRecorders() = default;

void CycleRecorders::block_started(const BlockPlan&) {}

void CycleRecorders::cycle_ended(const CycleResult& cycle) {
    if (csv_) {
        csv_->add(cycle);
    }
    if (plot_) {
        for (std::size_t i = 0; i < series_slots_.size(); ++i) {
            // The value as its line measured it: also in a cycle that failed before the check.
            const std::optional<Measurement>& value = cycle.values[plan_.slots[series_slots_[i]].measured_slot];
            series_values_[i] = value ? printed_number(*value) : std::nullopt;
        }
        plot_->add_cycle(cycle.cycle, series_values_, cycle.outcome != Outcome::pass);
    }
}

void CycleRecorders::block_ended(const BlockResult& result) {
    if (!plot_) {
        return;
    }
    using recording::PlotEnding;
    const PlotEnding ending = result.outcome == Outcome::pass      ? PlotEnding{PlotEnding::How::completed, {}}
                              : result.outcome == Outcome::aborted ? PlotEnding{PlotEnding::How::interrupted, {}}
                                                                   : PlotEnding{PlotEnding::How::failed,
                                                                                result.error.value_or("")};
    // Taking the page out of plot_ first makes a later cycle_ended or block_ended skip it, even if
    // finish throws.
    std::unique_ptr<recording::DriftPlot> plot = std::move(plot_);
    plot->finish(ending);
    if (run_.written) {
        // Called after finish, because only then does path() give the name really written, which
        // may be a numbered one.
        run_.written("plot", plot->path(), *plan_.options.plot_path);
    }
    std::cout << "曲线已保存：" << plot->path() << "\n";
    flush_output();
}

bool records_cycles(const BlockPlan& plan) {
    return plan.options.cycles_path || plan.options.plot_path;
}
