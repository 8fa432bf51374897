/*
 * Prints the station's states to standard output, as a line rewritten in place on a terminal and
 * as plain lines elsewhere. One flag, waiting_shown_, links the methods: waiting() sets it, and
 * close_waiting_line() ends the open line and clears it before other text follows. The counting
 * texts come from the tally passed in, so the screen keeps no numbers of its own.
 */
#include "station/station_screen.h"

#include <iostream>

#include "cli/output.h"
#include "qxd7/number_text.h"

namespace {

const char kRule[] = "────────────────────────────────────────";

// The yield with one decimal; a dash before any SN was tested.
std::string yield_text(const ShiftTally& tally) {
    const auto yield = tally.first_pass_yield();
    return yield ? qxd7::fixed(*yield, 1) + "%" : "—";
}

// tested() includes aborted units but this text does not name them, so its parts can add up to
// less than the total: 3 passed, 1 failed and 1 aborted show as 5 tested with 0 errors.
// summary_line() adds the aborted count.
std::string counts(const ShiftTally& tally) {
    return std::to_string(tally.tested()) + " 台：通过 " + std::to_string(tally.passed()) + " 台，未通过 " +
           std::to_string(tally.failed()) + " 台，出错 " + std::to_string(tally.errors()) + " 台";
}

// Other outcomes, skipped among them, read as an error, in step with how ShiftTally::add() counts
// them.
const char* verdict_word(Outcome outcome) {
    switch (outcome) {
    case Outcome::pass:
        return "通过";
    case Outcome::fail:
        return "未通过";
    case Outcome::aborted:
        return "中断";
    default:
        return "出错";
    }
}

// Green, red or yellow, as a line's lamps are.
const char* colour_of(Outcome outcome) {
    return outcome == Outcome::pass ? "\x1b[32m" : outcome == Outcome::fail ? "\x1b[31m" : "\x1b[33m";
}

}  // namespace

std::string tally_line(const ShiftTally& tally) {
    return "本次已测 " + counts(tally) + "；一次通过率 " + yield_text(tally);
}

std::string summary_line(const ShiftTally& tally) {
    return "本次共测 " + counts(tally) + "，中断 " + std::to_string(tally.aborted()) + " 台；一次通过率 " +
           yield_text(tally) + "（按 SN 计）";
}

// colour_ already includes terminal_, so verdict() can test it alone without sending control
// sequences into a pipe.
StationScreen::StationScreen(bool terminal, bool colour) : terminal_(terminal), colour_(terminal && colour) {}

void StationScreen::waiting(const ShiftTally& tally) {
    if (terminal_) {
        // Back to the start of the line, and erase what the last poll wrote after it.
        std::cout << "\r等待接入驱动器……（已测 " << counts(tally) << "）\x1b[K";
    } else if (!waiting_shown_) {
        std::cout << "等待接入驱动器……\n";
    }
    waiting_shown_ = true;
    flush_output();
}

void StationScreen::close_waiting_line() {
    if (terminal_ && waiting_shown_) {
        std::cout << "\n";
    }
    // Cleared off a terminal too; otherwise the plain waiting line would be printed for the first
    // wait only.
    waiting_shown_ = false;
}

void StationScreen::detected() {
    close_waiting_line();
    std::cout << "检测到驱动器，开始测试\n";
    flush_output();
}

// Relies on detected() having closed the waiting line earlier in the same round, so it starts
// printing at once.
void StationScreen::verdict(const UnitResult& result, const ShiftTally& tally) {
    const std::string word = verdict_word(result.outcome);
    std::cout << kRule << "\n"
              << (colour_ ? colour_of(result.outcome) + word + "\x1b[0m" : word) << "  SN："
              << (result.unit.sn ? *result.unit.sn : "未读到") << "  用时 " << qxd7::fixed(result.duration_s, 1)
              << " 秒\n";
    if (result.failure) {
        std::cout << *result.failure << "\n";
    }
    std::cout << tally_line(tally) << "\n请取下驱动器\n";
    flush_output();
}

void StationScreen::removed() {
    std::cout << "驱动器已取下\n";
    flush_output();
}

// A stop can come in the middle of a wait, with the rewritten line still open, so it is closed
// first.
void StationScreen::summary(const ShiftTally& tally) {
    close_waiting_line();
    std::cout << summary_line(tally) << "\n";
    flush_output();
}
