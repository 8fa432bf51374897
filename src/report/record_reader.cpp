#include "report/record_reader.h"

#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "report/utc_moment.h"
#include "support/text_file.h"

namespace report {

namespace {

using nlohmann::json;

const char kFormat[] = "qxd7_demo.result/1";
const char kFormatFamily[] = "qxd7_demo.result/";

// A field that is missing or not what the format says it is.
struct Incomplete {
    std::string field;
};

std::optional<std::string> file_text(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(qxd7::text_file::open_for_reading(path), std::fclose);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return text;
}

const json& field(const json& object, const char* name, const std::string& where) {
    auto found = object.find(name);
    if (found == object.end()) {
        throw Incomplete{where + name};
    }
    return *found;
}

std::string text_field(const json& object, const char* name, const std::string& where = "") {
    const json& value = field(object, name, where);
    if (!value.is_string()) {
        throw Incomplete{where + name};
    }
    return value.get<std::string>();
}

// A text or null; a missing field too is unknown.
std::optional<std::string> optional_text(const json& object, const char* name, const std::string& where = "") {
    auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw Incomplete{where + name};
    }
    return found->get<std::string>();
}

std::optional<double> optional_number(const json& object, const char* name, const std::string& where) {
    auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_number()) {
        throw Incomplete{where + name};
    }
    return found->get<double>();
}

Outcome outcome_of(const std::string& text, const std::string& where) {
    if (text == "PASS") {
        return Outcome::pass;
    }
    if (text == "FAIL") {
        return Outcome::fail;
    }
    if (text == "ERROR") {
        return Outcome::error;
    }
    if (text == "ABORTED") {
        return Outcome::aborted;
    }
    throw Incomplete{where + "outcome"};
}

void read_step(const json& step, RecordDigest& digest) {
    const std::string where = "steps[].";
    if (!step.is_object()) {
        throw Incomplete{"steps[]"};
    }
    const json& line = field(step, "line", where);
    if (!line.is_number_integer()) {
        throw Incomplete{where + "line"};
    }
    const std::string outcome = text_field(step, "outcome", where);
    if (outcome == "FAIL" || outcome == "ERROR" || outcome == "ABORTED") {
        digest.failed_steps.push_back(
            {line.get<int>(), text_field(step, "command", where), optional_text(step, "error_code", where)});
    }
    const json& measurements = field(step, "measurements", where);
    if (!measurements.is_array()) {
        throw Incomplete{where + "measurements"};
    }
    const std::string in = where + "measurements[].";
    for (const json& measured : measurements) {
        if (!measured.is_object()) {
            throw Incomplete{where + "measurements[]"};
        }
        // Only a number checked against a range belongs to a measurement group.
        if (measured.find("low") == measured.end() || !field(measured, "value", in).is_number()) {
            continue;
        }
        LimitedValue value;
        value.line = line.get<int>();
        value.name = text_field(measured, "name", in);
        value.unit = text_field(measured, "unit", in);
        value.low = optional_number(measured, "low", in);
        value.high = optional_number(measured, "high", in);
        value.value = measured["value"].get<double>();
        value.failed = optional_text(measured, "outcome", in) == std::optional<std::string>("FAIL");
        if (value.low || value.high) {
            digest.values.push_back(std::move(value));
        }
    }
}

RecordDigest digest_of(const json& record) {
    RecordDigest digest;
    digest.station = text_field(record, "station");
    const json& dut = field(record, "dut", "");
    if (!dut.is_object()) {
        throw Incomplete{"dut"};
    }
    digest.sn = optional_text(dut, "sn", "dut.");
    digest.part = optional_text(record, "part");
    const json& script = field(record, "script", "");
    if (script.is_object()) {
        digest.script_sha256 = optional_text(script, "sha256", "script.").value_or("");
    } else if (!script.is_null()) {
        throw Incomplete{"script"};
    }
    const auto start = parse_utc(text_field(record, "start_utc"));
    if (!start) {
        throw Incomplete{"start_utc"};
    }
    digest.start_ms = *start;
    digest.outcome = outcome_of(text_field(record, "outcome"), "");
    digest.error_code = optional_text(record, "error_code");
    const json& steps = field(record, "steps", "");
    if (!steps.is_array()) {
        throw Incomplete{"steps"};
    }
    for (const json& step : steps) {
        read_step(step, digest);
    }
    return digest;
}

}  // namespace

std::variant<RecordDigest, NotARecord> read_record(const std::string& path) {
    const std::optional<std::string> text = file_text(path);
    if (!text) {
        return NotARecord{"无法读取"};
    }
    const json record = json::parse(*text, nullptr, false);
    if (record.is_discarded()) {
        return NotARecord{"不是 JSON"};
    }
    auto format = record.is_object() ? record.find("format") : record.end();
    if (!record.is_object() || format == record.end() || !format->is_string() ||
        format->get<std::string>().rfind(kFormatFamily, 0) != 0) {
        return NotARecord{"不是 qxd7_demo 的结果记录"};
    }
    if (*format != kFormat) {
        return NotARecord{"记录格式未知：" + format->get<std::string>()};
    }
    try {
        return digest_of(record);
    } catch (const Incomplete& missing) {
        return NotARecord{"记录缺少或写错了 " + missing.field};
    } catch (const json::exception&) {
        return NotARecord{"记录的数值超出范围"};
    }
}

}  // namespace report
