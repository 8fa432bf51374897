// The checks of a script's expect lines, apart from any run.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "verdict/expect.h"
#include "verdict/measurement.h"

namespace {

// The pattern has to cover the whole text: * takes a run of characters, which may be empty, and ?
// takes exactly one.
TEST(GlobMatch, CharactersNotBytes) {
    struct Case {
        const char* pattern;
        std::string text;
        bool match;
    };
    // Some rows need the matcher to retry a star. In aXbYbZc the b of a*b*c can match at two
    // places. The text QX-D7-2026-000123 has just three hyphens, so *-*-*-? leaves six digits for
    // a single ? and fails, while six question marks fit.
    const std::vector<Case> cases = {
        {"QX?D7", "QX中D7", true},  // ? is one character of three bytes
        {"QX???D7", "QX中D7", false},
        {"QX?D7", "QXD7", false},
        {"QX-D7", "QX-D7", true},
        {"QX-D7", "QX-D7 ", false},
        {"*", "", true},
        {"?", "", false},
        {"", "", true},
        {"", "x", false},
        {"QX*", "QX-D7-2026-000123", true},
        {"*000123", "QX-D7-2026-000123", true},
        {"*2026*", "QX-D7-2026-000123", true},
        {"*-*-*-??????", "QX-D7-2026-000123", true},
        {"*-*-*-?", "QX-D7-2026-000123", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"**?", "中", true},
        {"序列号*", "序列号：1", true},
        {"?", "\xE4", true},  // a stray byte is one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match);
    }
}

TEST(Holds, RangesWithBothEndsIncludedAndOpenEnds) {
    struct Case {
        const char* line;
        double value;
        bool held;
    };
    // A hyphen in place of a limit leaves that end open, and two hyphens accept any of the values
    // tried. With = there is no tolerance: 15.001 is not 15.
    const std::vector<Case> cases = {
        {"expect position_mm 15 15.01", 15.0, true},
        {"expect position_mm 15 15.01", 15.01, true},
        {"expect position_mm 15 15.01", 14.999, false},
        {"expect position_mm 15 15.01", 15.011, false},
        {"expect position_mm - 15", -1000.0, true},
        {"expect position_mm - 15", 15.001, false},
        {"expect position_mm 15 -", 1e6, true},
        {"expect position_mm 15 -", 14.999, false},
        {"expect position_mm - -", -3.0, true},
        {"expect position_mm = 15", 15.0, true},
        {"expect position_mm = 15", 15.001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + std::to_string(c.value));
        EXPECT_EQ(holds(parse_expectation(c.line), number_measurement("position_mm", c.value)), c.held);
    }
    // A status is compared by value, 0 and 0x00 alike.
    EXPECT_TRUE(holds(parse_expectation("expect status = 0"), number_measurement("status", 0)));
    // The expected value may be written in hexadecimal, so 0x10 has to equal a measured 16.
    EXPECT_TRUE(holds(parse_expectation("expect status = 0x10"), number_measurement("status", 16)));
}

TEST(Holds, TextsAndQuotedValues) {
    const Measurement sn = text_measurement("sn", "QX-D7 2026 000123");
    EXPECT_TRUE(holds(parse_expectation("expect sn = \"QX-D7 2026 000123\""), sn));
    // With = the whole text must agree; a matching beginning is not enough.
    EXPECT_FALSE(holds(parse_expectation("expect sn = QX-D7"), sn));
    // The quotes are not part of the pattern. The star takes 2026 and the six question marks take
    // 000123.
    EXPECT_TRUE(holds(parse_expectation("expect sn ~ \"QX-D7 * ??????\""), sn));
    // An empty text can be expected only by writing the quotes; a line that stops after = is
    // refused in the test below.
    EXPECT_TRUE(holds(parse_expectation("expect sn = \"\""), text_measurement("sn", "")));
}

TEST(ParseExpectation, Refusals) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The messages are compared word for word, so the rows also fix which complaint wins. Unquoted
    // words after = get the hint about quotes rather than the general usage text, and a range on
    // sn is refused because sn is text, although 1 and 2 are valid numbers.
    const std::vector<Case> cases = {
        {"expect foo 1 2", "未知的测量项：foo"},
        {"expect position_mm", "expect 的写法：expect 名称 下限 上限、expect 名称 = 值 或 expect 名称 ~ 模式"},
        {"expect sn =", "expect 的写法：expect 名称 下限 上限、expect 名称 = 值 或 expect 名称 ~ 模式"},
        {"expect position_mm 1 2 3", "expect 的写法：expect 名称 下限 上限、expect 名称 = 值 或 expect 名称 ~ 模式"},
        {"expect sn = a b", "含空格的值请用双引号括起来：a b"},
        {"expect sn = \"a b", "缺少结尾的双引号：\"a b"},
        {"expect sn = \"a\" b", "双引号之后不能再有内容：\"a\" b"},
        {"expect position_mm 2 1", "下限 2 大于上限 1"},
        {"expect position_mm x 1", "下限不是数值：x"},
        {"expect sn 1 2", "sn 是文本，请用 = 或 ~ 检查"},
        {"expect status = x", "status 是数值，期望值不是数值：x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            parse_expectation(c.line);
            // Reached only when the line was parsed without an exception, which would otherwise
            // pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
