#pragma once

// The cycles of a repeat block as the block's observers learn of them: which
// values a cycle measures and checks (fixed when the script is read), then
// what each completed cycle gave, then how the block ended.
#include <optional>
#include <string>
#include <vector>

#include "cli/repeat_options.h"
#include "verdict/expect.h"
#include "verdict/measurement.h"
#include "verdict/outcome.h"

// One value of a cycle: a name measured by a line of the block, or the value
// an expect line of the block checks (that of the nearest line before it in
// the block that measures its name).
struct CycleValueSlot {
    int line = 0;         // the measuring line, or the expect line
    std::string name;
    std::optional<Expectation> check;  // of an expect line
    int measured_by = 0;  // the line that measured the value: line itself, or the line an expect checks
    std::size_t measured_slot = 0;     // of an expect line: the slot of the value it checks

    // The value's column in the cycles CSV: "L5.arrival_s".
    std::string column() const { return "L" + std::to_string(measured_by) + "." + name; }
};

struct BlockPlan {
    int line = 0;          // of the repeat line
    std::string text;      // the repeat line as written
    RepeatOptions options;
    std::vector<int> lines;  // the block's lines, in order
    // Per line of the block in order: the names it measures, or its check.
    std::vector<CycleValueSlot> slots;
};

struct CycleResult {
    long cycle = 0;  // from 1
    UtcTime start;
    double duration_s = 0;
    Outcome outcome = Outcome::pass;  // pass; fail for a fault of the unit; error for a missing or bad reply
    int failed_line = 0;              // the line that failed, 0 when none did
    std::optional<std::string> error;       // "第 L 行：" + the line's message
    std::optional<std::string> error_code;  // error_code.h
    std::vector<std::optional<Measurement>> values;  // per slot; nothing where the cycle did not get to it
    std::vector<char> held;                          // per slot of a check: whether it held
    std::vector<double> line_seconds;                // per line of the block; 0 where it did not run
};

struct BlockResult {
    long cycles = 0;  // completed
    long passed = 0;
    long failed = 0;
    std::optional<long> first_failed_cycle;
    std::optional<long> stopped_in_cycle;  // the cycle a stop (Ctrl+C, a termination) broke off
    Outcome outcome = Outcome::pass;
    std::optional<std::string> error;  // of a block that failed: the error that ended it
};

// Told of a block's cycles as they end.
class CycleObserver {
public:
    virtual ~CycleObserver() = default;
    virtual void block_started(const BlockPlan& plan) = 0;
    virtual void cycle_ended(const CycleResult& cycle) = 0;
    virtual void block_ended(const BlockResult& result) = 0;
};

// A measured value as a number the way the line printed it ("15.004",
// "0x10"), so that figures over many cycles agree with what was printed;
// nothing for a text.
std::optional<double> printed_number(const Measurement& measured);
