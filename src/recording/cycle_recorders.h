#pragma once

// What a repeat block records of its cycles: the cycles CSV (--cycles) and
// the drift page (--plot), both made when the block starts, so that a path
// that cannot be written fails before its first cycle sends anything.
#include <memory>

#include "recording/recorders.h"
#include "verdict/cycle_result.h"

namespace recording {
class CycleCsv;
class DriftPlot;
}  // namespace recording

class CycleRecorders : public CycleObserver {
public:
    // Opens the files plan's options name, the page before the CSV (which
    // is emptied as it opens); a path with "{sn}" or "{utc}" is resolved with
    // run's unit and start, and never replaces a file. Throws
    // std::runtime_error with the file's message. The page draws the values
    // that the block's expect lines check against a number.
    CycleRecorders(const BlockPlan& plan, RecordingRun run);
    ~CycleRecorders() override;
    CycleRecorders(const CycleRecorders&) = delete;
    CycleRecorders& operator=(const CycleRecorders&) = delete;

    void block_started(const BlockPlan& plan) override;
    void cycle_ended(const CycleResult& cycle) override;
    // Writes the drift page, ended as result says, and announces it
    // ("曲线已保存：" + path).
    void block_ended(const BlockResult& result) override;

private:
    const BlockPlan& plan_;
    RecordingRun run_;
    std::unique_ptr<recording::CycleCsv> csv_;
    std::unique_ptr<recording::DriftPlot> plot_;
    std::vector<std::size_t> series_slots_;  // per series of the page, its slot
    std::vector<std::optional<double>> series_values_;
};

// Whether a block records anything of its cycles.
bool records_cycles(const BlockPlan& plan);
