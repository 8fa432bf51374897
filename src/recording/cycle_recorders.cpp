#include "recording/cycle_recorders.h"

#include <iostream>
#include <utility>

#include "cli/output.h"
#include "recording/cycle_csv.h"
#include "support/record_path.h"

CycleRecorders::CycleRecorders(const BlockPlan& plan, RecordingRun run) : plan_(plan), run_(std::move(run)) {
    const RepeatOptions& options = plan.options;
    if (options.cycles_path) {
        const std::string& given = *options.cycles_path;
        csv_ = std::make_unique<recording::CycleCsv>(opened_path(given, run_, "无法写入 CSV 文件："), plan,
                                                     qxd7::has_placeholder(given));
        if (run_.written) {
            run_.written("csv", csv_->path(), given);
        }
    }
}

CycleRecorders::~CycleRecorders() = default;

void CycleRecorders::block_started(const BlockPlan&) {}

void CycleRecorders::cycle_ended(const CycleResult& cycle) {
    if (csv_) {
        csv_->add(cycle);
    }
}

void CycleRecorders::block_ended(const BlockResult&) {}

bool records_cycles(const BlockPlan& plan) {
    return plan.options.cycles_path || plan.options.plot_path;
}
