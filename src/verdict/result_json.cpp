/*
 * Builds the JSON text of a run by hand, from small functions that each return one fragment.
 * write_result_json() sends it in order: the head up to the opening of "steps", then a piece for
 * each step, then the file list and the closing braces. Fragments that extend an object begin with
 * their own comma, so they can be appended or left out without disturbing what stands before them.
 * Unknown values become null through the *_or_null helpers, which keeps the fields in place.
 */
#include "verdict/result_json.h"

#include <optional>

#include "cli/number_parse.h"
#include "qxd7/number_text.h"
#include "support/civil_time.h"
#include "text/escaped_text.h"

namespace {

using qxd7::shortest;

std::string number_or_null(const std::optional<double>& value) {
    return value ? shortest(*value) : "null";
}

std::string int_or_null(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

// A measured number with the decimals the program printed ("15.004"); a
// status code, printed 0xNN, as its decimal value.
std::string measured_value(const Measurement& measured) {
    // A text has to be quoted and escaped; the numbers below go out bare, so their printed text
    // must itself be a valid JSON number.
    if (std::holds_alternative<std::string>(measured.value)) {
        return json_string(measured.text);
    }
    // JSON has no hexadecimal numbers, so a status printed "0x0A" is written as 10.
    if (measured.text.compare(0, 2, "0x") == 0) {
        return std::to_string(parse_int(measured.text));
    }
    return measured.text;
}

std::string utc(const std::optional<UtcTime>& time) {
    return time ? json_string(qxd7::iso_utc_text(*time)) : "null";
}

// The limits of a check, as a record writes them.
std::string check_json(const Expectation& check) {
    // A range always writes both limits, with null for an open side: only a low of 2.5 gives
    // "low": 2.5, "high": null.
    if (check.kind == Expectation::Kind::range) {
        return ", \"low\": " + number_or_null(check.low) + ", \"high\": " + number_or_null(check.high);
    }
    if (check.kind == Expectation::Kind::equals) {
        // A number is preferred when the expectation holds one, so that a reader gets 5 and not
        // "5"; otherwise the expected text is quoted.
        return ", \"expected\": " + (check.expected_number ? shortest(*check.expected_number) : json_string(check.expected));
    }
    return ", \"pattern\": " + json_string(check.expected);
}

std::string value_json(const RecordedValue& value) {
    const Measurement measured = value.measured();
    std::string out = "{\"name\": " + json_string(measured.name) + ", \"value\": " + measured_value(measured) +
                      ", \"unit\": " + json_string(measured.unit);
    // A value that was only measured gets neither limits nor an outcome. Its held flag is false as
    // well, so writing it without this test would show a FAIL that no check produced.
    if (const Expectation* checked = value.check()) {
        out += check_json(*checked);
        out += std::string(", \"outcome\": \"") + (value.held() ? "PASS" : "FAIL") + "\"";
    }
    return out + "}";
}

std::string long_or_null(const std::optional<long>& value) {
    return value ? std::to_string(*value) : "null";
}

// A value of a block line over the cycles.
std::string figures_json(const ValueFigures& value) {
    std::string out = "{\"name\": " + json_string(value.name) + ", \"unit\": " + json_string(value.unit) +
                      ", \"n\": " + std::to_string(value.n());
    const RunningFigures& numbers = value.numbers;
    // Minimum, mean and the rest exist only once a number has been added; the other branch writes
    // the same fields, so the object keeps its shape.
    if (numbers.n() > 0) {
        out += ", \"min\": " + shortest(numbers.min()) + ", \"mean\": " + shortest(numbers.mean()) +
               ", \"max\": " + shortest(numbers.max()) + ", \"sd\": " + shortest(numbers.sd()) +
               ", \"first\": " + shortest(numbers.first()) + ", \"last\": " + shortest(numbers.last());
    } else {
        // A text has only its first and last; nothing measured has none.
        const bool texts = value.text_n > 0;
        out += ", \"min\": null, \"mean\": null, \"max\": null, \"sd\": null, \"first\": " +
               (texts ? json_string(value.first_text) : "null") +
               ", \"last\": " + (texts ? json_string(value.last_text) : "null");
    }
    // The failure counts have a meaning only against a check, so a value without one leaves them
    // out.
    if (value.check) {
        out += check_json(*value.check) + ", \"failed_cycles\": " + std::to_string(value.failed_cycles) +
               ", \"first_failed_cycle\": " + long_or_null(value.first_failed_cycle);
    }
    return out + "}";
}

// The fragment starts with a comma because step_json() appends it right after the closed
// "measurements" list. It joins what was asked for (count, time, allowed failures, files) with
// what happened (cycles run, passed and failed).
std::string repeat_json(const RepeatFigures& repeat) {
    const RepeatOptions& options = repeat.options;
    const BlockResult& result = repeat.result;
    return ",\n     \"repeat\": {\"count\": " + long_or_null(options.count) +
           ", \"for\": " + (options.for_s ? json_string(options.for_text) : "null") +
           ", \"for_s\": " + number_or_null(options.for_s) +
           ", \"max_failures\": " + std::to_string(options.max_failures) +
           ", \"cycles_file\": " + json_string_or_null(options.cycles_path) +
           ", \"plot_file\": " + json_string_or_null(options.plot_path) +
           ",\n                \"cycles\": " + std::to_string(result.cycles) +
           ", \"passed\": " + std::to_string(result.passed) + ", \"failed\": " + std::to_string(result.failed) +
           ", \"first_failed_cycle\": " + long_or_null(result.first_failed_cycle) +
           ", \"stopped_in_cycle\": " + long_or_null(result.stopped_in_cycle) + "}";
}

// For a line inside a repeat block: how many cycles reached it and failed in it, then the figures
// of each of its values.
std::string cycles_json(const LineFigures& line) {
    std::string out = ",\n     \"cycles\": {\"count\": " + std::to_string(line.cycles) +
                      ", \"failed\": " + std::to_string(line.failed_cycles) +
                      ", \"first_failed_cycle\": " + long_or_null(line.first_failed_cycle) + "},\n     \"figures\": [";
    for (std::size_t i = 0; i < line.values.size(); ++i) {
        out += (i > 0 ? ",\n       " : "\n       ") + figures_json(line.values[i]);
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own.
    return out + (line.values.empty() ? "]" : "\n     ]");
}

std::string step_json(const Step& step) {
    std::string out = "    {\"line\": " + std::to_string(step.line) + ", \"command\": " + json_string(step.command) +
                      ", \"outcome\": \"" + outcome_name(step.outcome) + "\", \"start_utc\": " + utc(step.start) +
                      ", \"duration_s\": " + (step.start ? qxd7::fixed(step.duration_s, 3) : "null") +
                      ",\n     \"measurements\": [";
    for (std::size_t i = 0; i < step.values.size(); ++i) {
        out += (i > 0 ? ",\n       " : "\n       ") + value_json(step.values[i]);
    }
    out += step.values.empty() ? "]" : "\n     ]";
    // Present only on a repeat line, as "cycles" and "figures" are only on the lines of its block;
    // a plain step has none of them.
    if (step.repeat) {
        out += repeat_json(*step.repeat);
    }
    if (step.cycles) {
        out += cycles_json(*step.cycles);
    }
    return out + ",\n     \"error\": " + json_string_or_null(step.error) +
           ", \"error_code\": " + json_string_or_null(step.error_code) + "}";
}

}  // namespace

// Each piece must be put in this order, since the pieces form a valid document only when joined.
// With a step as a piece, a long record need not be held in memory as one text.
void write_result_json(const RunRecord& record, const TextSink& put) {
    const RecordedTransport& transport = record.transport;
    std::string out = "{\n";
    out += "  \"format\": \"qxd7_demo.result/1\",\n";
    out += "  \"tool\": {\"name\": \"qxd7_demo\", \"version\": " + json_string(QXD7_VERSION) + "},\n";
    out += "  \"run_id\": " + json_string(record.run_id) + ",\n";
    out += "  \"station\": " + json_string(record.station) + ",\n";
    out += "  \"operator\": " + json_string_or_null(record.operator_name) + ", \"part\": " + json_string_or_null(record.part) +
           ", \"lot\": " + json_string_or_null(record.lot) + ",\n";
    out += "  \"transport\": {\"kind\": " + json_string(transport.kind) +
           ", \"interface\": " + json_string_or_null(transport.interface_name) +
           ", \"channel\": " + int_or_null(transport.channel) + ", \"bitrate\": " + int_or_null(transport.bitrate) +
           ", \"library\": " + json_string_or_null(transport.library) + "},\n";
    out += "  \"dut\": {\"id\": " + std::to_string(record.unit_id) + ", \"sn\": " + json_string_or_null(record.unit_sn) +
           ", \"version\": " + json_string_or_null(record.unit_version) + "},\n";
    out += "  \"script\": " +
           (record.script_path ? "{\"path\": " + json_string(*record.script_path) +
                                     ", \"sha256\": " + json_string_or_null(record.script_sha256) + "}"
                               : std::string("null")) +
           ",\n";
    out += "  \"start_utc\": " + utc(record.start) + ",\n";
    out += "  \"end_utc\": " + utc(record.end) + ",\n";
    out += "  \"duration_s\": " + qxd7::fixed(record.duration_s, 3) + ",\n";
    // The std::string is needed: outcome_name() returns a plain pointer, and a literal and a
    // pointer cannot be added.
    out += std::string("  \"outcome\": \"") + outcome_name(record.outcome) + "\",\n";
    out += "  \"exit_status\": " + std::to_string(record.exit_status) + ",\n";
    out += "  \"error\": " + json_string_or_null(record.error) + ",\n";
    out += "  \"error_code\": " + json_string_or_null(record.error_code) + ",\n";
    out += "  \"steps\": [";
    put(out);
    // The separator goes before each step, not after it, so that no comma is left behind the last
    // one.
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        put((i > 0 ? ",\n" : "\n") + step_json(record.steps[i]));
    }
    // The head has already been sent, so the same string is started anew for the tail.
    out = record.steps.empty() ? "],\n" : "\n  ],\n";
    out += "  \"files\": [";
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        out += (i > 0 ? ", " : "") + std::string("{\"kind\": ") + json_string(record.files[i].kind) +
               ", \"path\": " + json_string(record.files[i].path) +
               ", \"given\": " + json_string(record.files[i].given) + "}";
    }
    put(out + "]\n}\n");
}

// The same writer with a sink that collects the pieces, so both forms give identical text.
std::string result_json(const RunRecord& record) {
    std::string text;
    write_result_json(record, [&text](const std::string& piece) { text += piece; });
    return text;
}
