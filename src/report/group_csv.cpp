/*
 * Writes the measurement groups as CSV text, a header and then one row per group, with statistics
 * computed afresh from the group's values. Numbers keep full precision, unlike the rounded figures
 * on the console.
 */
#include "report/group_csv.h"

#include "report/figure_text.h"
#include "report/statistics.h"
#include "text/escaped_text.h"

namespace report {

namespace {

// An empty field rather than the "-" of limit_text, so that a numeric column holds nothing but
// numbers.
std::string number_field(const std::optional<double>& value) {
    return value ? number_text(*value) : "";
}

}  // namespace

std::string group_csv(const ShiftFigures& figures) {
    std::string out = "script_sha256,line,name,unit,low,high,n,mean,sd,min,max,cp,cpk,failures\n";
    for (const auto& [key, group] : figures.groups()) {
        const Summary summary = summarise(values_of(group));
        // The fields must stay in the order of the header above. Text goes through csv_field
        // because a name or unit may contain a comma or a quote.
        out += csv_field(key.script_sha256) + "," + std::to_string(key.line) + "," + csv_field(key.name) + "," +
               csv_field(key.unit) + "," + number_field(key.low) + "," + number_field(key.high) + "," +
               std::to_string(summary.n) + "," + number_text(summary.mean) + "," + number_field(summary.sd) + "," +
               number_text(summary.min) + "," + number_text(summary.max) + "," +
               number_field(cp(summary, key.low, key.high)) + "," + number_field(cpk(summary, key.low, key.high)) +
               "," + std::to_string(group.failures) + "\n";
    }
    return out;
}

}  // namespace report
