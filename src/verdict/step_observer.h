#pragma once

// What the record of a run learns of each step: the line it plans for, and
// the events of a line as it runs. The script runner tells; the record
// listens.
#include <string>

#include "cli/command.h"
#include "verdict/expect.h"
#include "verdict/measurement.h"

// A command line of a script's text, not yet read: its number and the line
// trimmed.
struct ScriptLineText {
    int number = 0;
    std::string text;
};

// Told of each line that runs, as it runs.
class StepObserver {
public:
    virtual ~StepObserver() = default;
    // line: in the script file; 1 for a single command.
    virtual void step_started(int line, const Command& command) = 0;
    virtual void step_measured(const Measurements& measured) = 0;
    virtual void step_checked(const Measurement& measured, const Expectation& expectation, bool held) = 0;
    // The line ran through; interrupted: Ctrl+C came meanwhile.
    virtual void step_ended(bool interrupted) = 0;
};
