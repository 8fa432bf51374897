/*
 * Builds each JSON line as one string and hands it to the file in a single write. The constructor
 * writes the session line, unit() adds a line per call and end() closes with the counts. Nothing
 * here enforces that order, so the caller has to call end() once, after the last unit.
 */
#include "station/session_log.h"

#include "qxd7/number_text.h"
#include "support/civil_time.h"
#include "text/escaped_text.h"

namespace {

// json_string adds the quotes, so callers join the result in without their own.
std::string utc(UtcTime time) {
    return json_string(qxd7::iso_utc_text(time));
}

}  // namespace

SessionLog::SessionLog(const std::string& path, const SessionStart& start)
    : file_(path, qxd7::TextFile::Mode::append, "无法写入会话文件：" + path) {
    // Fields that may be absent go through json_string_or_null, so each key is present in the line
    // and a reader need not tell a missing key from an unknown value.
    file_.write("{\"kind\": \"session\", \"start_utc\": " + utc(start.start) +
                ", \"station\": " + json_string(start.station) + ", \"operator\": " + json_string_or_null(start.operator_name) +
                ", \"part\": " + json_string_or_null(start.part) + ", \"lot\": " + json_string_or_null(start.lot) +
                ", \"script\": {\"path\": " + json_string(start.script_path) +
                ", \"sha256\": " + json_string_or_null(start.script_sha256) + "}, \"tool\": {\"name\": \"qxd7_demo\", " +
                "\"version\": " + json_string(QXD7_VERSION) + "}}\n");
}

void SessionLog::unit(const RunRecord& record, int attempt, const std::vector<std::string>& files) {
    std::string paths;
    for (const std::string& path : files) {
        // The separator depends on what is already in paths, so only the first path goes without
        // one; with no files the line gets an empty array.
        paths += (paths.empty() ? "" : ", ") + json_string(path);
    }
    // outcome_name() is put between quotes without escaping, so the names it returns must contain
    // no quote, backslash or control character.
    file_.write("{\"kind\": \"unit\", \"run_id\": " + json_string(record.run_id) + ", \"sn\": " +
                json_string_or_null(record.unit_sn) + ", \"version\": " + json_string_or_null(record.unit_version) +
                ", \"outcome\": \"" + outcome_name(record.outcome) + "\", \"error_code\": " +
                json_string_or_null(record.error_code) + ", \"start_utc\": " + utc(record.start) +
                ", \"duration_s\": " + qxd7::fixed(record.duration_s, 3) + ", \"attempt\": " +
                std::to_string(attempt) + ", \"files\": [" + paths + "]}\n");
}

void SessionLog::end(UtcTime end, const ShiftTally& tally) {
    // Before any SN was tested the yield is written as null; a 0 would read as if every unit had
    // failed its first test.
    const auto yield = tally.first_pass_yield();
    file_.write("{\"kind\": \"end\", \"end_utc\": " + utc(end) + ", \"tested\": " + std::to_string(tally.tested()) +
                ", \"passed\": " + std::to_string(tally.passed()) + ", \"failed\": " + std::to_string(tally.failed()) +
                ", \"errors\": " + std::to_string(tally.errors()) + ", \"aborted\": " +
                std::to_string(tally.aborted()) + ", \"first_pass_yield\": " +
                (yield ? qxd7::fixed(*yield, 1) : std::string("null")) + "}\n");
}
