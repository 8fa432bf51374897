/*
 * Counts yields and retests as whole numbers; a ratio stays 0 of 0 when nothing qualifies, so
 * whole needs a check before dividing.
 */
#include "report/yields.h"

namespace report {

Ratio report_yield(const OutcomeCounts& counts) {
    Ratio ratio;
    for (std::size_t count : counts) {
        ratio.whole += count;
    }
    ratio.part = counts[static_cast<std::size_t>(Outcome::pass)];
    return ratio;
}

// Relies on outcomes being in time order. A unit with FAIL then PASS adds 0 of 1 here, 1 of 1 to
// the final yield and one to the units tested twice.
Ratio first_pass_yield(const std::vector<UnitHistory>& units) {
    Ratio ratio;
    for (const UnitHistory& unit : units) {
        if (unit.tested_before || unit.outcomes.empty()) {
            continue;
        }
        ++ratio.whole;
        ratio.part += unit.outcomes.front() == Outcome::pass ? 1 : 0;
    }
    return ratio;
}

Ratio final_yield(const std::vector<UnitHistory>& units) {
    Ratio ratio;
    for (const UnitHistory& unit : units) {
        if (unit.outcomes.empty()) {
            continue;
        }
        ++ratio.whole;
        ratio.part += unit.outcomes.back() == Outcome::pass ? 1 : 0;
    }
    return ratio;
}

Retests retests(const std::vector<UnitHistory>& units) {
    Retests counted;
    for (const UnitHistory& unit : units) {
        if (unit.outcomes.size() < 2) {
            continue;
        }
        ++counted.units;
        // The conditional picks the counter itself, so twice and three_or_more always add up to
        // units.
        ++(unit.outcomes.size() == 2 ? counted.twice : counted.three_or_more);
    }
    return counted;
}

}  // namespace report
