#pragma once

// --session FILE of units: the shift as JSON Lines, appended and flushed line
// by line, so that a crash keeps every unit already tested and a receiver can
// read the file while the shift goes on. A first line of kind "session", one
// of kind "unit" per unit as its records are written, a last one of kind
// "end" with the counts.
#include <optional>
#include <string>
#include <vector>

#include "station/shift_tally.h"
#include "support/text_file.h"
#include "verdict/run_record.h"

struct SessionStart {
    UtcTime start;
    std::string station;
    std::optional<std::string> operator_name;
    std::optional<std::string> part;
    std::optional<std::string> lot;
    std::string script_path;
    std::optional<std::string> script_sha256;
};

class SessionLog {
public:
    // Opens path for appending and writes the session line. Throws
    // std::runtime_error "无法写入会话文件：" + path when it cannot.
    SessionLog(const std::string& path, const SessionStart& start);

    // A unit's line, from its record: SN, version, outcome, error_code, start,
    // duration, the attempt, and the files written for it (its records first).
    void unit(const RunRecord& record, int attempt, const std::vector<std::string>& files);

    // The last line: the end and the counts.
    void end(UtcTime end, const ShiftTally& tally);

private:
    qxd7::TextFile file_;
};
