/*
 * Counts tests by outcome and, per serial number, how often it was tested; attempt numbers and the
 * first-pass yield follow from that map. Ask next_attempt() before add() for the same test, since
 * add() raises the count that it reads.
 */
#include "station/shift_tally.h"

int ShiftTally::next_attempt(const std::optional<std::string>& sn) const {
    if (!sn) {
        return 1;
    }
    auto found = attempts_by_sn_.find(*sn);
    return found == attempts_by_sn_.end() ? 1 : found->second + 1;
}

void ShiftTally::add(const std::optional<std::string>& sn, Outcome outcome) {
    switch (outcome) {
    case Outcome::pass:
        ++passed_;
        break;
    case Outcome::fail:
        ++failed_;
        break;
    case Outcome::error:
    case Outcome::skipped:  // no run ends so; taken as an error
        ++errors_;
        break;
    case Outcome::aborted:
        ++aborted_;
        break;
    }
    // The post-increment compares the count before this test, so only an SN's first test can raise
    // first_passed_: a fail followed by a pass leaves it alone. The outcome is tested last so that
    // the attempt is counted whatever the result.
    if (sn && attempts_by_sn_[*sn]++ == 0 && outcome == Outcome::pass) {
        ++first_passed_;
    }
}

std::optional<double> ShiftTally::first_pass_yield() const {
    if (attempts_by_sn_.empty()) {
        return std::nullopt;
    }
    // The divisor is the number of distinct SNs, not of tests: 3 SNs of which 2 passed first time
    // give 66.7 when shown with one decimal, however many retries there were.
    return 100.0 * first_passed_ / static_cast<double>(attempts_by_sn_.size());
}
