// The figures a record keeps of a block's cycles, and the durations of
// repeat --for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cli/repeat_options.h"
#include "verdict/cycle_figures.h"

namespace {

double two_pass_sd(const std::vector<double>& values) {
    double mean = 0;
    for (double v : values) {
        mean += v;
    }
    mean /= static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return values.size() < 2 ? 0 : std::sqrt(squares / static_cast<double>(values.size() - 1));
}

}  // namespace

TEST(RunningFigures, AgreeWithATwoPassComputation) {
    std::vector<double> drift;  // a slow drift with noise far from zero: where a sum of squares loses digits
    for (int i = 0; i < 100000; ++i) {
        drift.push_back(1e6 + 0.001 * (i % 7) + 1e-6 * i);
    }
    const std::vector<std::vector<double>> series = {{15.004}, {2048, 2048, 2048}, {0.25, 0.5, 0.75, 1.0}, {-3, 7, 0x10}, drift};
    for (const std::vector<double>& values : series) {
        RunningFigures figures;
        for (double v : values) {
            figures.add(v);
        }
        double mean = 0;
        for (double v : values) {
            mean += v;
        }
        mean /= static_cast<double>(values.size());
        EXPECT_EQ(figures.n(), static_cast<long>(values.size()));
        EXPECT_EQ(figures.first(), values.front());
        EXPECT_EQ(figures.last(), values.back());
        EXPECT_EQ(figures.min(), *std::min_element(values.begin(), values.end()));
        EXPECT_EQ(figures.max(), *std::max_element(values.begin(), values.end()));
        EXPECT_NEAR(figures.mean(), mean, 1e-12 * std::fabs(mean));
        EXPECT_NEAR(figures.sd(), two_pass_sd(values), 1e-9 * two_pass_sd(values) + 1e-15);
    }
}

TEST(RunningFigures, TakeNumbersAsPrintedAndTextsApart) {
    ValueFigures status;
    status.add(number_measurement("status", 0x10));
    status.add(number_measurement("status", 0));
    EXPECT_EQ(status.n(), 2);
    EXPECT_EQ(status.numbers.first(), 16);
    EXPECT_EQ(status.numbers.max(), 16);
    ValueFigures position;
    position.add(number_measurement("position_mm", 15.00366));  // printed 15.004
    EXPECT_EQ(position.numbers.mean(), 15.004);
    ValueFigures sn;
    sn.text = true;
    sn.add(text_measurement("sn", "A"));
    sn.add(text_measurement("sn", "B"));
    EXPECT_EQ(sn.n(), 2);
    EXPECT_EQ(sn.first_text, "A");
    EXPECT_EQ(sn.last_text, "B");
    EXPECT_EQ(sn.numbers.n(), 0);
}

TEST(RepeatDuration, ReadsANumberWithItsUnit) {
    const std::vector<std::pair<const char*, double>> read = {
        {"90s", 90}, {"30m", 1800}, {"8h", 28800}, {"2d", 172800}, {"1.5h", 5400}, {"0.5s", 0.5}, {"30d", 2592000}};
    for (const auto& [text, seconds] : read) {
        ASSERT_TRUE(duration_seconds(text).has_value()) << text;
        EXPECT_DOUBLE_EQ(*duration_seconds(text), seconds) << text;
    }
    for (const char* text : {"90", "s", "", "-5m", "+5m", " 5m", "5 m", "1e3s", "0x10s", "5M", "5ms", "infs", "nans", ".5h"}) {
        EXPECT_FALSE(duration_seconds(text).has_value()) << text;
    }
}
