/*
 * Shows the progress of a repeat block and its totals. cycle_ended prints a failure, or a pass
 * when there is no terminal, and show() redraws the progress line; finish() closes with the sums.
 * line_open_ records that an unfinished progress line is on the screen, which must be erased or
 * ended before other text follows.
 */
#include "commands/cycle_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli/output.h"
#include "qxd7/number_text.h"

namespace {

constexpr std::chrono::milliseconds kShowEvery{200};

}  // namespace

std::string clock_text(double seconds) {
    // Fractions are dropped and a time below zero, as when the duration has run over, shows as
    // 0:00:00; 3665.9 gives 1:01:05.
    const long long whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

CycleProgress::CycleProgress(const RepeatOptions& options, bool terminal)
    : options_(options), terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

// Flushes std::cout directly, because flush_output() can throw and a destructor must not.
CycleProgress::~CycleProgress() {
    if (line_open_) {
        std::cout << "\n";
        std::cout.flush();
    }
}

double CycleProgress::elapsed_s() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void CycleProgress::show(const BlockResult& tally) {
    const double elapsed = elapsed_s();
    std::cout << "\r第 " << tally.cycles;
    if (options_.count) {
        // The mean time per cycle times the cycles left: 10 of 40 done in 30 s leaves 90 s.
        // tally.cycles must not be 0 here, which finish() tests before it calls.
        const double left = elapsed / static_cast<double>(tally.cycles) * static_cast<double>(*options_.count - tally.cycles);
        std::cout << "/" << *options_.count << " 次，未通过 " << tally.failed << " 次，已用 " << clock_text(elapsed)
                  << "，预计剩余 " << clock_text(left);
    } else {
        std::cout << " 次，未通过 " << tally.failed << " 次，已用 " << clock_text(elapsed) << "，剩余 "
                  << clock_text(*options_.for_s - elapsed);
    }
    // Erases what a longer earlier text left to the right of the cursor.
    std::cout << "\x1b[K";
    // Set before the flush, so that the destructor still ends the line if the flush throws.
    line_open_ = true;
    shown_ = std::chrono::steady_clock::now();
    flush_output();
}

void CycleProgress::close_line() {
    if (line_open_) {
        std::cout << "\r\x1b[K";
        line_open_ = false;
    }
}

void CycleProgress::cycle_ended(const CycleResult& cycle, const BlockResult& tally, const std::string& failing_output) {
    const bool failed = cycle.outcome != Outcome::pass;
    if (failed) {
        close_line();
        std::cout << failing_output << "第 " << cycle.cycle << " 次：未通过：" << cycle.error.value_or("") << "\n";
    } else if (!terminal_) {
        std::cout << "第 " << cycle.cycle << " 次：通过（用时 " << qxd7::fixed(cycle.duration_s, 3) << " 秒）\n";
    }
    // A failure has just erased the line, so it is redrawn at once. Before the first show() shown_
    // holds no real time, and !line_open_ decides instead.
    if (terminal_ && (failed || !line_open_ || std::chrono::steady_clock::now() - shown_ >= kShowEvery)) {
        show(tally);
    } else {
        flush_output();
    }
}

void CycleProgress::finish(const BlockResult& tally) {
    if (terminal_ && tally.cycles > 0) {
        show(tally);
    }
    if (line_open_) {
        std::cout << "\n";
        line_open_ = false;
    }
    std::cout << "重复结束：共 " << tally.cycles << " 次，通过 " << tally.passed << " 次，未通过 " << tally.failed << " 次\n";
    if (tally.first_failed_cycle) {
        std::cout << "第一次未通过：第 " << *tally.first_failed_cycle << " 次\n";
    }
    flush_output();
}
