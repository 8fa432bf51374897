#pragma once

// The cycles CSV of a repeat block (--cycles): a header, then one row per
// completed cycle, written and flushed as the cycle ends:
//   cycle,start_utc,duration_s,outcome,error_code,L5.arrival_s,…
// one column per value a line of the block measures, as the line printed it
// (empty where the cycle did not get to it).
#include <string>

#include "support/text_file.h"
#include "verdict/cycle_result.h"

namespace recording {

class CycleCsv {
public:
    // Opens path (UTF-8) and writes the header. numbered: a file at path
    // stays as it is; the CSV is made as NAME-2.EXT, … then. Throws
    // std::runtime_error "无法写入 CSV 文件：" + path when it cannot, and the
    // same for a row that cannot be written.
    CycleCsv(const std::string& path, const BlockPlan& plan, bool numbered);

    const std::string& path() const { return file_.path(); }

    void add(const CycleResult& cycle);

    // The header line, LF included.
    static std::string header(const BlockPlan& plan);
    // The row of a cycle, LF included.
    static std::string row(const BlockPlan& plan, const CycleResult& cycle);

private:
    const BlockPlan& plan_;
    qxd7::TextFile file_;
};

}  // namespace recording
