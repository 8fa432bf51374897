// The record of a run keeps each step compactly; what it gives back must be
// what the steps measured, checked and took, exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "verdict/expect.h"
#include "verdict/measurement.h"
#include "verdict/run_record.h"

namespace {

// One step as the record is told of it, and at the same time what the record must give back.
struct Told {
    std::string line;
    Measurements measured;
    std::vector<std::string> checks;  // expect lines, held against the last value of their name
};

Measurements status_values(double mm, double raw, double speed, double current, double status) {
    return {number_measurement("position_mm", mm), number_measurement("position_raw", raw),
            number_measurement("speed", speed), number_measurement("current_ma", current),
            number_measurement("status", status)};
}

// A script of every command kind, with values whose texts round (15.0044
// shows as 15.004) and one made by hand whose text no rule makes.
std::vector<Told> script_of_every_kind() {
    // Values outside the ordinary: a negative position and current, a status with bits set, and
    // extremes appended after the five status values, as the order of the values is checked too.
    Measurements watched = status_values(-0.5, -34, 12.25, -812, 0x21);
    for (const Measurement& extreme : {number_measurement("current_ma_peak", 812), number_measurement("position_mm_min", -0.5),
                                       number_measurement("position_mm_max", 29.9996)}) {
        watched.push_back(extreme);
    }
    Measurements moved = status_values(5.004, 683, 0, 0, 0);
    moved.push_back(number_measurement("arrival_s", 0.18));
    return {
        {"sn", {text_measurement("sn", "QXD7-2026-000123")}, {"expect sn ~ \"QXD7-*\""}},
        {"version", {text_measurement("version", "QX-D7 FW 2.3.1")}, {"expect version = \"QX-D7 FW 2.3.1\""}},
        {"read", status_values(15.0044, 2048, 0, 1e-9, 0), {"expect position_mm 15 15.01", "expect status = 0x01"}},
        {"watch --count 3", watched, {"expect current_ma_peak - 800"}},
        {"move-mm 5 --wait 2", moved, {"expect arrival_s - 1"}},
        {"scan", {number_measurement("drive_count", 2), text_measurement("drive_ids", "3,7")}, {}},
        {"pwm 100", {}, {}},
        {"sleep 0.01", {}, {}},
        {"read", {Measurement{"position_mm", 1.0, "mm", "1.0000"}}, {}},
    };
}

// Values are compared with == and no tolerance on purpose of the test's claim: a double kept as
// its rounded text would come back as 15.004 and not 15.0044, and must fail here.
bool same(const Measurement& a, const Measurement& b) {
    return a.name == b.name && a.value == b.value && a.unit == b.unit && a.text == b.text;
}

TEST(RunRecord, KeepsEveryStepsFiguresExact) {
    const std::vector<Told> script = script_of_every_kind();
    std::vector<ScriptLineText> lines;
    for (std::size_t i = 0; i < script.size(); ++i) {
        // Script lines are numbered 1, 3, 5 and so on, so a line number never equals the index of
        // its step and mixing up the two is noticed.
        lines.push_back({static_cast<int>(2 * i + 1), script[i].line});
    }
    RunRecord record;
    // The plan comes before any step, since it carries the text of each line. The steps below pass
    // an empty Command, so the command text checked later can only come from here, found by line
    // number.
    record.plan(lines);
    for (std::size_t i = 0; i < script.size(); ++i) {
        record.step_started(static_cast<int>(2 * i + 1), Command{});
        record.step_measured(script[i].measured);
        for (const std::string& check : script[i].checks) {
            const Expectation expectation = parse_expectation(check);
            for (const Measurement& value : script[i].measured) {
                // No step of the script measures a name twice, so each check is recorded exactly
                // once and the counts below hold.
                if (value.name == expectation.name) {
                    record.step_checked(value, expectation, holds(expectation, value));
                }
            }
        }
        // Only the sixth step, the scan, is ended as aborted; the run as a whole is still finished
        // as a pass.
        record.step_ended(i == 5);
    }
    record.finish(Outcome::pass, 0, std::nullopt);

    ASSERT_EQ(record.steps.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        SCOPED_TRACE(script[i].line);
        const Step& step = record.steps[i];
        EXPECT_EQ(step.line, static_cast<int>(2 * i + 1));
        EXPECT_EQ(step.command, script[i].line);
        // The third step has a failed check and is still expected to be a pass: a check's result
        // is kept with its value and does not change the step's outcome.
        EXPECT_EQ(step.outcome, i == 5 ? Outcome::aborted : Outcome::pass);
        ASSERT_TRUE(step.start);
        EXPECT_GE(step.duration_s, 0);
        const Measurements& measured = script[i].measured;
        // A step holds its measurements first and then one more entry per check, repeating the
        // value that was checked. The first read has 5 measurements and 2 checks, so 7 entries.
        // The assertion must stop the test here, as the loops below index by this layout.
        ASSERT_EQ(step.values.size(), measured.size() + script[i].checks.size());
        for (std::size_t v = 0; v < measured.size(); ++v) {
            EXPECT_TRUE(same(step.values[v].measured(), measured[v])) << measured[v].name;
            // A null check is what tells a plain measurement from a checked one.
            EXPECT_EQ(step.values[v].check(), nullptr);
        }
        for (std::size_t c = 0; c < script[i].checks.size(); ++c) {
            const RecordedValue& value = step.values[measured.size() + c];
            const Expectation expectation = parse_expectation(script[i].checks[c]);
            // Asserted, since the lines below dereference the pointer.
            ASSERT_NE(value.check(), nullptr);
            EXPECT_EQ(value.check()->name, expectation.name);
            EXPECT_EQ(value.check()->expected, expectation.expected);
            EXPECT_EQ(value.check()->low, expectation.low);
            EXPECT_EQ(value.check()->high, expectation.high);
            // The result is worked out again from the value given back, so it would also differ if
            // storing had altered the value or a limit.
            EXPECT_EQ(value.held(), holds(expectation, value.measured()));
        }
    }
    // The read whose status check failed, and the rounded value it held.
    EXPECT_FALSE(record.steps[2].values.back().held());
    EXPECT_EQ(std::get<double>(record.steps[2].values[0].measured().value), 15.0044);
    // Number and text are kept side by side, the text rounded to three decimals.
    EXPECT_EQ(record.steps[2].values[0].measured().text, "15.004");
}

TEST(RunRecord, ThatIsNotWrittenKeepsNoSteps) {
    RunRecord record;
    // Set before plan(), so that no call of the run finds it switched on. The calls are the same
    // as for a written record; the caller needs no branch of its own, and the outcome is still
    // kept.
    record.written = false;
    record.plan({{1, "read"}, {2, "read"}});
    record.step_started(1, Command{});
    record.step_measured(status_values(1, 2, 3, 4, 5));
    record.step_ended(false);
    record.finish(Outcome::pass, 0, std::nullopt);
    EXPECT_TRUE(record.steps.empty());
    EXPECT_EQ(record.outcome, Outcome::pass);
}

}  // namespace
