#pragma once

// What the report keeps of one run record: the few figures it counts and
// measures, not the record itself, so that memory follows the units and the
// measurement groups rather than the files read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

enum class Outcome { pass, fail, error, aborted };

// A step that did not pass: where it stood in the script and why.
struct FailedStep {
    int line = 0;
    std::string command;
    std::optional<std::string> error_code;  // missing in records written before the codes
};

// A measured number checked against a range (expect NAME LOW HIGH).
struct LimitedValue {
    int line = 0;
    std::string name;
    std::string unit;
    std::optional<double> low;  // an open end: none
    std::optional<double> high;
    double value = 0;
    bool failed = false;
};

struct RecordDigest {
    std::optional<std::string> run_id;  // missing in records written before it
    std::string station;
    std::optional<std::string> sn;
    std::optional<std::string> part;
    std::string script_sha256;  // empty for a single command or an unread script
    std::int64_t start_ms = 0;  // milliseconds since 1970-01-01 UTC
    Outcome outcome = Outcome::pass;
    std::optional<std::string> error_code;
    std::vector<FailedStep> failed_steps;
    std::vector<LimitedValue> values;
};

}  // namespace report
