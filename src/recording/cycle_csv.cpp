/*
 * Writes a CSV file with a header line on construction and one line per added cycle. header() and
 * row() walk the same plan and skip the same check slots, which keeps values under their column
 * names.
 */
#include "recording/cycle_csv.h"

#include "qxd7/number_text.h"
#include "support/civil_time.h"
#include "text/escaped_text.h"

namespace recording {

CycleCsv::CycleCsv(const std::string& path, const BlockPlan& plan, bool numbered)
    : plan_(plan),
      file_(path, numbered ? qxd7::TextFile::Mode::create_numbered : qxd7::TextFile::Mode::overwrite,
            "无法写入 CSV 文件：" + path) {
    file_.write(header(plan));
}

void CycleCsv::add(const CycleResult& cycle) {
    file_.write(row(plan_, cycle));
}

std::string CycleCsv::header(const BlockPlan& plan) {
    std::string out = "cycle,start_utc,duration_s,outcome,error_code";
    for (const CycleValueSlot& slot : plan.slots) {
        if (!slot.check) {
            out += "," + csv_field(slot.column());
        }
    }
    return out + "\n";
}

std::string CycleCsv::row(const BlockPlan& plan, const CycleResult& cycle) {
    std::string out = std::to_string(cycle.cycle) + "," + qxd7::iso_utc_text(cycle.start) + "," +
                      qxd7::fixed(cycle.duration_s, 6) + "," + outcome_name(cycle.outcome) + "," +
                      cycle.error_code.value_or("");
    // cycle.values is indexed by plan slot, check slots included, so it needs an entry for every
    // non-check slot's index: with slots A, check, B the row takes values[0] and values[2].
    for (std::size_t slot = 0; slot < plan.slots.size(); ++slot) {
        if (!plan.slots[slot].check) {
            // The comma comes before the test, so a missing value leaves an empty field and later
            // columns keep their place.
            out += ",";
            if (cycle.values[slot]) {
                out += csv_field(cycle.values[slot]->text);
            }
        }
    }
    return out + "\n";
}

}  // namespace recording
