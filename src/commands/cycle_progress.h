#pragma once

// What the operator sees of a repeat block's cycles. On a terminal, one line
// rewritten in place (at most five times a second, and at every failure and
// at the end); in a pipe, one line per cycle. A failing cycle prints the
// failing line's output, held until then, before its line.
#include <chrono>
#include <string>

#include "cli/repeat_options.h"
#include "verdict/cycle_result.h"

class CycleProgress {
public:
    CycleProgress(const RepeatOptions& options, bool terminal);
    // Ends a line left open on a terminal, when an error ends the block.
    ~CycleProgress();
    CycleProgress(const CycleProgress&) = delete;
    CycleProgress& operator=(const CycleProgress&) = delete;

    // A completed cycle, with the tally so far and the output of its
    // failing line (empty when it passed).
    void cycle_ended(const CycleResult& cycle, const BlockResult& tally, const std::string& failing_output);
    // "重复结束：共 n 次，通过 p 次，未通过 f 次" and, after a failure, "第一次未通过：第 k 次".
    void finish(const BlockResult& tally);

private:
    void show(const BlockResult& tally);
    void close_line();
    double elapsed_s() const;

    RepeatOptions options_;
    bool terminal_;
    bool line_open_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shown_;
};

// A span of seconds as H:MM:SS ("0:01:05", "26:00:00").
std::string clock_text(double seconds);
