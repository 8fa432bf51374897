// The program's number texts: the rounding rule, and the values of the status
// reply written to 3 decimals.

#include "qxd7/number_text.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qxd7/servo.h"

namespace {

std::string c_library_fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

TEST(Fixed, RoundsHalfAwayFromZeroAndNeverWritesMinusZero) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.25, 1, "1.3"},   {-1.25, 1, "-1.3"},          {-0.04, 1, "0.0"},     {0.020000, 6, "0.020000"},
        {959.96, 1, "960.0"}, {12.5, 0, "13"},           {-12.5, 0, "-13"},     {-0.0, 3, "0.000"},
        {3600.0, 6, "3600.000000"}, {0.0005, 3, "0.001"}, {-2.048, 3, "-2.048"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qxd7::fixed(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
    }
}

// No raw position and no speed lies near a rounding tie, so every one of
// them reads as the exact ratio does, and as the C library writes it.
TEST(Fixed, EveryPositionAndSpeedOfAStatusReplyReadsAsItsExactRatio) {
    for (int raw = 0; raw <= 4095; ++raw) {
        long long thousandths = (raw * 30000LL * 2 + 4095) / (2 * 4095);
        char exact[32];
        std::snprintf(exact, sizeof exact, "%lld.%03lld", thousandths / 1000, thousandths % 1000);
        ASSERT_EQ(qxd7::fixed(qxd7::raw_to_mm(raw), 3), exact) << raw;
        ASSERT_EQ(qxd7::fixed(qxd7::raw_to_mm(raw), 3), c_library_fixed(raw * 30.0 / 4095.0, 3)) << raw;
    }
    for (int speed = -2048; speed <= 2047; ++speed) {
        ASSERT_EQ(qxd7::fixed(qxd7::stroke_per_second(speed), 3), c_library_fixed(speed * 0.001, 3)) << speed;
    }
    EXPECT_EQ(qxd7::fixed(qxd7::stroke_per_second(-1), 3), "-0.001");
}

TEST(HexByte, WritesTheLowByteInUpperCase) {
    EXPECT_EQ(qxd7::hex_byte(0), "0x00");
    EXPECT_EQ(qxd7::hex_byte(0x1F), "0x1F");
    EXPECT_EQ(qxd7::hex_byte(0xAB), "0xAB");
    EXPECT_EQ(qxd7::hex_byte(0x1AB), "0xAB");
}

}  // namespace
