#pragma once

// The yields of a shift, over each unit's outcomes in time order:
//   report yield      = PASS records / all records;
//   first-pass yield  = units whose first record in the selection is PASS /
//                       units whose first record ever lies in the selection
//                       (a unit tested before the selection counts in neither);
//   final yield       = units whose last record in the selection is PASS /
//                       all units.
// A unit that failed before it passed is not a first pass.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "report/record_digest.h"

namespace report {

struct UnitHistory {
    std::string sn;
    bool tested_before = false;     // a record of the unit lies before the selection
    std::vector<Outcome> outcomes;  // its records in the selection, in time order
};

struct Ratio {
    std::size_t part = 0;
    std::size_t whole = 0;
};

// Records by outcome, in the order of Outcome.
using OutcomeCounts = std::array<std::size_t, 4>;

Ratio report_yield(const OutcomeCounts& counts);
Ratio first_pass_yield(const std::vector<UnitHistory>& units);
Ratio final_yield(const std::vector<UnitHistory>& units);

// Units tested more than once in the selection: all, twice, three times or more.
struct Retests {
    std::size_t units = 0;
    std::size_t twice = 0;
    std::size_t three_or_more = 0;
};

Retests retests(const std::vector<UnitHistory>& units);

}  // namespace report
