#pragma once

// The counts of a shift at the station: units tested by outcome, the attempt
// of each serial number, and the first-pass yield by serial number (the SNs
// whose first test of the session passed, over the SNs tested). A unit whose
// SN could not be read counts in the totals, not in the yield.
#include <map>
#include <optional>
#include <string>

#include "verdict/run_record.h"

class ShiftTally {
public:
    // The attempt that a test of sn now is: 1 for an SN not yet tested.
    int next_attempt(const std::optional<std::string>& sn) const;

    void add(const std::optional<std::string>& sn, Outcome outcome);

    int tested() const { return passed_ + failed_ + errors_ + aborted_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    int errors() const { return errors_; }
    int aborted() const { return aborted_; }

    // In percent; nothing before the first SN was tested.
    std::optional<double> first_pass_yield() const;

private:
    std::map<std::string, int> attempts_by_sn_;
    int first_passed_ = 0;  // SNs whose first test passed
    int passed_ = 0;
    int failed_ = 0;
    int errors_ = 0;
    int aborted_ = 0;
};
