#include "qxd7/checked.h"

#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "thrown.h"

namespace {

using qxd7_test::thrown_message;

struct InRange {
    int value, min, max;
};

TEST(Checked, PassesBothBoundsAndEverythingBetween) {
    const InRange cases[] = {
        {1, 1, 127},         {127, 1, 127},          {64, 1, 127},
        {-1000, -1000, 1000}, {1000, -1000, 1000},   {0, 0, 0},
        {INT_MIN, INT_MIN, INT_MAX}, {INT_MAX, INT_MIN, INT_MAX},
    };
    for (const InRange& c : cases) {
        EXPECT_NO_THROW(qxd7::checked(c.value, c.min, c.max, "x")) << c.value << " in " << c.min << ".." << c.max;
    }
}

struct OutOfRange {
    int value, min, max;
    const char* name;
    const char* message;
};

TEST(Checked, NamesTheFullRangeOneStepOutside) {
    const OutOfRange cases[] = {
        {0, 1, 127, "ID", "ID 范围必须为 1..127"},
        {128, 1, 127, "ID", "ID 范围必须为 1..127"},
        {-1001, -1000, 1000, "PWM", "PWM 范围必须为 -1000..1000"},
        {1001, -1000, 1000, "PWM", "PWM 范围必须为 -1000..1000"},
        {3600001, 1, 3600000, "timeout milliseconds", "timeout milliseconds 范围必须为 1..3600000"},
        {0, -5, -1, "n", "n 范围必须为 -5..-1"},
        {INT_MAX, INT_MIN, INT_MAX - 1, "n", "n 范围必须为 -2147483648..2147483646"},
    };
    for (const OutOfRange& c : cases) {
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { qxd7::checked(c.value, c.min, c.max, c.name); }),
                  c.message)
            << "value " << c.value;
    }
}

}  // namespace
