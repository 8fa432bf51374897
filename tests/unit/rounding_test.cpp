// qxd7::rounded, which stands in for std::lround.

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "qxd7/rounding.h"

namespace {

TEST(Rounded, HalvesGoAwayFromZeroAndNothingElseRoundsUp) {
    struct Case {
        double value;
        long long whole;
    };
    // 2^52 - 0.5 is the last half a double can hold, as from 2^52 on doubles are whole numbers.
    // Each tricky value also appears negated or beside its neighbour, so an error on one side of
    // zero or of a half shows up.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.5, 1},
        {-0.5, -1},
        {1.5, 2},
        {2.5, 3},
        {-2.5, -3},
        {std::nextafter(0.5, 0.0), 0},  // + 0.5 would round up to 1 (as some runtimes' lround does)
        {-std::nextafter(0.5, 0.0), 0},
        {std::nextafter(2.5, 3.0), 3},
        {4094.5, 4095},
        {4094.499999999999, 4094},
        {3600000.0, 3600000},
        {4503599627370495.5, 4503599627370496},  // 2^52 - 0.5
        {-4503599627370495.5, -4503599627370496},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qxd7::rounded(c.value), c.whole) << std::hexfloat << c.value;
    }
}

TEST(Rounded, AgreesWithTheMathsLibraryOverTheStrokeScaleAndTheTimeOuts) {
    // The fixed seed repeats the same draws on each run with a given library, so a failure can be
    // reproduced.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> stroke(0.0, 4095.0);
    std::uniform_real_distribution<double> milliseconds(1.0, 3600000.0);
    for (int i = 0; i < 100000; ++i) {
        const double a = stroke(random);
        const double b = milliseconds(random);
        ASSERT_EQ(qxd7::rounded(a), std::llround(a)) << std::hexfloat << a;
        ASSERT_EQ(qxd7::rounded(b), std::llround(b)) << std::hexfloat << b;
    }
    // Random draws hardly ever hit an exact half, so these are walked through one by one: 0.5, 1.5
    // and so on up to 8189 / 2 = 4094.5.
    for (int half = 1; half < 2 * 4095; half += 2) {
        ASSERT_EQ(qxd7::rounded(half / 2.0), std::llround(half / 2.0)) << half << "/2";
    }
}

}  // namespace
