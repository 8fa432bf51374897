/*
 * Writes a run record as a JUnit report: one testsuite inside testsuites, with a testcase per
 * step. The opening tags carry the totals, so these are counted over the steps before anything is
 * put out; then the head goes to the sink as one piece and each step as its own. A run that did
 * not pass, though none of its steps shows why, gets an extra leading testcase, which is included
 * in the totals so that they agree with the cases that follow.
 */
#include "verdict/junit_xml.h"

#include <optional>

#include "cli/interrupt.h"
#include "qxd7/number_text.h"
#include "support/civil_time.h"
#include "text/escaped_text.h"

namespace {

// Takes two outcomes because the errors total joins error and aborted. A caller that wants a
// single one passes it twice, and the "or" keeps a step from counting double.
int count(const RunRecord& record, Outcome a, Outcome b) {
    int n = 0;
    for (const Step& step : record.steps) {
        n += step.outcome == a || step.outcome == b ? 1 : 0;
    }
    return n;
}

// The message of a step that ended with no error of its own; a stop is named
// by the run's exit status.
std::string default_message(Outcome outcome, int exit_status) {
    // For fail and error this is empty; testcase still writes their element, with an empty
    // message.
    return outcome == Outcome::aborted ? stop_description(exit_status) : outcome == Outcome::skipped ? "未执行" : "";
}

// A missing value becomes an empty attribute, so each report lists the same property names.
std::string property(const char* name, const std::optional<std::string>& value) {
    return "      <property name=\"" + std::string(name) + "\" value=\"" + xml_attribute(value.value_or("")) + "\"/>\n";
}

// The figures of a block line over its cycles, one line per value.
std::string cycle_lines(const LineFigures& line) {
    // Built as plain text: testcase puts all its lines through xml_text together, and escaping
    // here as well would do it twice.
    std::string out = "cycles = " + std::to_string(line.cycles) + ", failed = " + std::to_string(line.failed_cycles) +
                      (line.first_failed_cycle ? ", first_failed_cycle = " + std::to_string(*line.first_failed_cycle)
                                               : std::string()) +
                      "\n";
    for (const ValueFigures& value : line.values) {
        out += value.name + ": n = " + std::to_string(value.n());
        // With no value taken there is no first, min or mean to show, so the line has just n = 0
        // and, for a check, its failed cycles.
        if (value.text && value.text_n > 0) {
            out += ", first = " + value.first_text + ", last = " + value.last_text;
        } else if (!value.text && value.numbers.n() > 0) {
            const RunningFigures& numbers = value.numbers;
            out += ", min = " + qxd7::shortest(numbers.min()) + ", mean = " + qxd7::shortest(numbers.mean()) +
                   ", max = " + qxd7::shortest(numbers.max()) + ", sd = " + qxd7::shortest(numbers.sd()) +
                   ", first = " + qxd7::shortest(numbers.first()) + ", last = " + qxd7::shortest(numbers.last());
        }
        if (value.check) {
            out += ", failed_cycles = " + std::to_string(value.failed_cycles);
        }
        out += "\n";
    }
    return out;
}

std::string repeat_lines(const RepeatFigures& repeat) {
    const BlockResult& result = repeat.result;
    // A stop in cycle 4 after three passed ones reads: cycles = 3, passed = 3, failed = 0,
    // stopped_in_cycle = 4.
    return "cycles = " + std::to_string(result.cycles) + ", passed = " + std::to_string(result.passed) +
           ", failed = " + std::to_string(result.failed) +
           (result.first_failed_cycle ? ", first_failed_cycle = " + std::to_string(*result.first_failed_cycle)
                                      : std::string()) +
           (result.stopped_in_cycle ? ", stopped_in_cycle = " + std::to_string(*result.stopped_in_cycle)
                                    : std::string()) +
           "\n";
}

std::string testcase(const Step& step, const std::string& classname, int exit_status) {
    std::string out = "    <testcase classname=\"" + xml_attribute(classname) + "\" name=\"" +
                      xml_attribute("[" + std::to_string(step.line) + "] " + step.command) + "\" time=\"" +
                      qxd7::fixed(step.duration_s, 3) + "\"";
    std::string body;
    const std::string message = step.error.value_or(default_message(step.outcome, exit_status));
    // Empty stands for a pass, which gets no such element. Aborted shares "error" with error
    // itself, and the errors total in write_junit_xml must group them the same way; the type
    // attribute still tells them apart.
    const std::string element = step.outcome == Outcome::fail      ? "failure"
                                : step.outcome == Outcome::skipped ? "skipped"
                                : step.outcome == Outcome::pass    ? ""
                                                                   : "error";
    if (!element.empty()) {
        body += "      <" + element + " message=\"" + xml_attribute(message) + "\" type=\"" + outcome_name(step.outcome) +
                "\">" + xml_text(message) + "</" + element + ">\n";
    }
    std::string lines;
    for (const RecordedValue& value : step.values) {
        const Measurement measured = value.measured();
        lines += measured.name + " = " + measured.text + "\n";
    }
    if (step.repeat) {
        lines += repeat_lines(*step.repeat);
    }
    if (step.cycles) {
        lines += cycle_lines(*step.cycles);
    }
    if (!lines.empty()) {
        body += "      <system-out>" + xml_text(lines) + "</system-out>\n";
    }
    // The opening tag is closed only here, once it is known whether there is a body: a passed step
    // without any lines becomes a single empty element.
    return out + (body.empty() ? "/>\n" : ">\n" + body + "    </testcase>\n");
}

// A run that ended before any of its steps could (no reply to the unit's
// reading, an adapter that would not open) shows its error on a testcase of
// its own, "[0] 运行前的准备": else a CI server would see only skipped steps.
std::optional<Step> preparation(const RunRecord& record) {
    if (record.outcome == Outcome::pass) {
        return std::nullopt;
    }
    // One step that failed, erred or was aborted already shows the reason, so no extra case is
    // made. Skipped steps do not count: an error after one passed step, with two skipped, still
    // gets it.
    for (const Step& step : record.steps) {
        if (step.outcome != Outcome::pass && step.outcome != Outcome::skipped) {
            return std::nullopt;
        }
    }
    Step shown;
    shown.line = 0;
    shown.command = "运行前的准备";
    shown.outcome = record.outcome;
    // May be empty; testcase then falls back to default_message, so an aborted run still names its
    // stop.
    shown.error = record.error;
    return shown;
}

}  // namespace

void write_junit_xml(const RunRecord& record, const std::string& name, const TextSink& put) {
    const std::optional<Step> first = preparation(record);
    const auto counted = [&](Outcome a, Outcome b) {
        // The extra case is not in record.steps and has to be added by hand: an adapter error with
        // three skipped steps gives tests 4, errors 1, skipped 3.
        const bool first_counts = first && (first->outcome == a || first->outcome == b);
        return std::to_string(count(record, a, b) + (first_counts ? 1 : 0));
    };
    const std::string tests = std::to_string(record.steps.size() + (first ? 1 : 0));
    // Both elements take the same attributes, as the report holds a single suite.
    const std::string attributes =
        "name=\"" + xml_attribute(name) + "\" tests=\"" + tests + "\" failures=\"" +
        counted(Outcome::fail, Outcome::fail) + "\" errors=\"" + counted(Outcome::error, Outcome::aborted) +
        "\" skipped=\"" + counted(Outcome::skipped, Outcome::skipped) + "\" time=\"" +
        qxd7::fixed(record.duration_s, 3) + "\"";
    // JUnit's timestamp has no zone and no fraction: the start in UTC.
    const std::string timestamp = qxd7::iso_utc_text(record.start).substr(0, 19);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " + attributes + ">\n";
    out += "  <testsuite " + attributes + " timestamp=\"" + timestamp + "\" hostname=\"" +
           xml_attribute(record.host_name) + "\">\n";
    out += "    <properties>\n" + property("run_id", record.run_id) + property("station", record.station) +
           property("operator", record.operator_name) + property("part", record.part) + property("lot", record.lot) +
           property("dut.id", std::to_string(record.unit_id)) + property("dut.sn", record.unit_sn) +
           property("dut.version", record.unit_version) + property("error_code", record.error_code) +
           "    </properties>\n";
    // The serial number in the class name keeps the cases of different units apart. It is still
    // raw here; testcase escapes it.
    const std::string classname = "qxd7_demo" + (record.unit_sn ? "." + *record.unit_sn : std::string());
    if (first) {
        out += testcase(*first, classname, record.exit_status);
    }
    // From here on only one step's text is built at a time, so a run of many steps need not be
    // held as one string.
    put(out);
    for (const Step& step : record.steps) {
        put(testcase(step, classname, record.exit_status));
    }
    put("  </testsuite>\n</testsuites>\n");
}

std::string junit_xml(const RunRecord& record, const std::string& name) {
    std::string text;
    // The sink holds text by reference, which is sound because write_junit_xml calls it only
    // before returning.
    write_junit_xml(record, name, [&text](const std::string& piece) { text += piece; });
    return text;
}
