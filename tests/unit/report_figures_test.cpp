/*
 * Checks the figures of a report against values worked out by hand: spread and capability of a
 * list of measurements, yields over the outcomes of each unit, and the reading of UTC times.
 * Statistics and yields are driven by tables whose row names go into the failure trace. A list is
 * first reduced to a summary, and Cp and Cpk are then computed from that summary and the limits.
 * Figures that cannot be computed are empty optionals, not zero or infinity, while yields stay as
 * a part and a whole, so no division is needed when there are no units.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "report/statistics.h"
#include "report/utc_moment.h"
#include "report/yields.h"

namespace {

using report::Outcome;
using report::UnitHistory;

// Used in the table both for a limit that is not set and for a figure that has no value.
const std::optional<double> open;

struct StatisticsCase {
    const char* name;
    std::vector<double> values;
    std::optional<double> low, high;
    double mean;
    std::optional<double> sd, cp, cpk;
};

// ASSERT leaves only this helper, not the calling test, and so guards the dereference below when
// just one side has a value. The tolerance is 1e-12 for small figures and grows in proportion
// above 1.
void expect_near(const std::optional<double>& actual, const std::optional<double>& expected, const char* what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-12 * std::max(1.0, std::fabs(*expected))) << what;
    }
}

TEST(ReportStatistics, MeanSampleDeviationCpAndCpkOfHandComputedCases) {
    const double root2 = std::sqrt(2.0);
    const double root2_5 = std::sqrt(2.5);  // 1..5: squares 4+1+0+1+4 over n - 1 = 4
    // Cp is the width between the limits over 6 sd and needs both ends; Cpk is the distance from
    // the mean to the nearer end over 3 sd and needs only one. For 9, 10, 11 within 8 to 20 the sd
    // is 1, so Cp = 12 / 6 = 2 and Cpk = 2 / 3. Both are empty without a spread to divide by. In
    // the last row a plain sum of squares would fail: near 1e18 doubles lie 128 apart, which
    // swallows an sd of 0.25.
    const StatisticsCase cases[] = {
        {"centred, both ends", {1, 2, 3, 4, 5}, 0.0, 6.0, 3, root2_5, 6 / (6 * root2_5), 3 / (3 * root2_5)},
        {"off centre: Cpk from the nearer end", {9, 10, 11}, 8.0, 20.0, 10, 1.0, 2.0, 2.0 / 3},
        {"low end only", {2, 4}, 0.0, open, 3, root2, open, 3 / (3 * root2)},
        {"high end only", {2, 4}, open, 5.0, 3, root2, open, 2 / (3 * root2)},
        {"mean outside the limits: Cpk below 0", {6, 8}, 0.0, 5.0, 7, root2, 5 / (6 * root2), -2 / (3 * root2)},
        {"one value: no deviation", {7}, 0.0, 10.0, 7, open, open, open},
        {"no spread", {5, 5, 5}, 0.0, 10.0, 5, 0.0, open, open},
        {"close values far from zero", {1e9 + 0.25, 1e9 + 0.5, 1e9 + 0.75}, open, 1e9 + 1, 1e9 + 0.5, 0.25, open,
         0.5 / 0.75},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const report::Summary summary = report::summarise(c.values);
        EXPECT_EQ(summary.n, c.values.size());
        EXPECT_NEAR(summary.mean, c.mean, 1e-12 * std::max(1.0, std::fabs(c.mean)));
        expect_near(summary.sd, c.sd, "sd");
        expect_near(report::cp(summary, c.low, c.high), c.cp, "Cp");
        expect_near(report::cpk(summary, c.low, c.high), c.cpk, "Cpk");
    }
}

TEST(ReportStatistics, MinimumAndMaximum) {
    // Neither extreme stands at an end of the list, so taking the first or last value would show.
    const report::Summary summary = report::summarise({3, -1, 8, 2});
    EXPECT_EQ(summary.min, -1);
    EXPECT_EQ(summary.max, 8);
}

struct YieldCase {
    const char* name;
    std::vector<UnitHistory> units;
    report::Ratio first_pass, final;
    std::size_t retested, twice, three_or_more;
};

TEST(ReportYields, FirstPassFinalAndRetestsOverEachUnitsHistory) {
    const Outcome P = Outcome::pass, F = Outcome::fail, E = Outcome::error, A = Outcome::aborted;
    // A unit counts once in each yield, however often it was tested: the first-pass yield looks at
    // its first outcome, the final yield at its last. A unit marked as tested earlier leaves only
    // the first-pass yield, so the fourth row has a whole of 1 there and 2 in the final one.
    const YieldCase cases[] = {
        {"fail then pass: no first pass, a final pass", {{"A", false, {F, P}}}, {0, 1}, {1, 1}, 1, 1, 0},
        {"pass then fail: the final yield takes the last", {{"A", false, {P, F}}}, {1, 1}, {0, 1}, 1, 1, 0},
        {"two passing units, one failed first", {{"A", false, {F, P}}, {"B", false, {P}}}, {1, 2}, {2, 2}, 1, 1, 0},
        {"tested before the selection: left out of the first pass",
         {{"A", true, {P}}, {"B", false, {F}}},
         {0, 1},
         {1, 2},
         0, 0, 0},
        {"an error and an abort are no pass", {{"A", false, {E, A, P}}, {"B", false, {A}}}, {0, 2}, {1, 2}, 1, 0, 1},
        {"no units", {}, {0, 0}, {0, 0}, 0, 0, 0},
    };
    for (const YieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const report::Ratio first = report::first_pass_yield(c.units);
        const report::Ratio last = report::final_yield(c.units);
        EXPECT_EQ(first.part, c.first_pass.part);
        EXPECT_EQ(first.whole, c.first_pass.whole);
        EXPECT_EQ(last.part, c.final.part);
        EXPECT_EQ(last.whole, c.final.whole);
        // Units with more than one outcome split into exactly two and three or more, so the first
        // count is the sum of the others. Error, abort, pass is one unit in the last group.
        const report::Retests retests = report::retests(c.units);
        EXPECT_EQ(retests.units, c.retested);
        EXPECT_EQ(retests.twice, c.twice);
        EXPECT_EQ(retests.three_or_more, c.three_or_more);
    }
}

TEST(ReportYields, ReportYieldCountsEveryRecord) {
    // Here records count and not units: 3 passes out of 3 + 1 + 1 + 1 = 6.
    const report::Ratio ratio = report::report_yield({3, 1, 1, 1});
    EXPECT_EQ(ratio.part, 3u);
    EXPECT_EQ(ratio.whole, 6u);
}

TEST(ReportUtc, TheThreeSpellingsAndWhatIsRefused) {
    // Times are milliseconds since the epoch. value() throws if this first spelling is refused,
    // which ends the test before the sums built on it.
    const std::int64_t eight = report::parse_utc("2026-12-31T08:00Z").value();
    EXPECT_EQ(report::utc_text(eight), "2026-12-31 08:00:00");
    EXPECT_EQ(report::parse_utc("2026-12-31T08:00:59Z"), eight + 59000);
    EXPECT_EQ(report::parse_utc("2026-12-31T08:00:59.123Z"), eight + 59123);
    EXPECT_EQ(report::parse_utc("1970-01-01T00:00Z"), 0);
    EXPECT_EQ(report::parse_utc("2028-02-29T00:00Z").has_value(), true);
    // Each text breaks one rule, such as a missing Z, a day its year does not have, or a fraction
    // that is not three digits. "+026" has the right length, but a number parser that takes a sign
    // would let it through.
    for (const char* refused : {"2026-12-31T08:00", "2026-12-31 08:00Z", "2026-02-29T00:00Z", "2026-12-31T24:00Z",
                                "2026-12-31T08:60Z", "2026-12-31T08:00:5Z", "2026-12-31T08:00:59.12Z",
                                "2026-13-01T00:00Z", "2026-12-31T08:00Z ", "+026-12-31T08:00Z", ""}) {
        EXPECT_FALSE(report::parse_utc(refused).has_value()) << refused;
    }
}

}  // namespace
