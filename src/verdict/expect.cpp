/*
 * Reads an expect line into an Expectation and later judges a measurement by it. Parsing refuses a
 * bad name, form or limit and converts the limits and numbers once. The check converts the
 * measurement's printed text, not its stored value, and the limits as written are kept beside the
 * numbers for the message.
 */
#include "verdict/expect.h"

#include <stdexcept>
#include <vector>

#include "cli/number_parse.h"
#include "cli/words.h"
#include "text/utf8_text.h"

namespace {

const char kForms[] = "expect 的写法：expect 名称 下限 上限、expect 名称 = 值 或 expect 名称 ~ 模式";

// Nothing stands for an open end, which the range test in holds lets pass.
std::optional<double> limit(const std::string& text, const char* which) {
    if (text == "-") {
        return std::nullopt;
    }
    try {
        return parse_double(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(std::string(which) + "不是数值：" + text);
    }
}

// An int as parse_int reads it (0x00), else a real.
double number_of(const std::string& text) {
    // Both sides of a numeric equals check come through here, so 0 and 0x00 both become 0.0 and
    // compare equal. A text that neither parser takes leaves as parse_double's exception.
    try {
        return parse_int(text);
    } catch (const std::invalid_argument&) {
        return parse_double(text);
    }
}

}  // namespace

Expectation parse_expectation(const std::string& line) {
    std::size_t pos = 0;
    next_word(line, pos);  // expect
    Expectation expectation;
    expectation.name = next_word(line, pos);
    std::string second = next_word(line, pos);
    if (second.empty()) {
        throw std::invalid_argument(kForms);
    }
    if (!measured_unit(expectation.name)) {
        throw std::invalid_argument("未知的测量项：" + expectation.name);
    }
    const bool text_name = is_text_name(expectation.name);
    if (second == "=" || second == "~") {
        expectation.kind = second == "=" ? Expectation::Kind::equals : Expectation::Kind::matches;
        expectation.expected = final_value(line, pos);
        // An empty value is accepted only if a quote is found from pos on, which tells a written
        // "" from a missing value.
        if (expectation.expected.empty() && line.find('"', pos) == std::string::npos) {
            throw std::invalid_argument(kForms);
        }
        // With ~ the pattern stays text even for a numeric name, since holds matches it against
        // the printed text.
        if (expectation.kind == Expectation::Kind::equals && !text_name) {
            try {
                expectation.expected_number = number_of(expectation.expected);
            } catch (const std::invalid_argument&) {
                throw std::invalid_argument(expectation.name + " 是数值，期望值不是数值：" + expectation.expected);
            }
        }
        return expectation;
    }
    expectation.low_text = second;
    expectation.high_text = next_word(line, pos);
    // Exactly two words must follow the name; a further one refuses the line.
    if (expectation.high_text.empty() || !next_word(line, pos).empty()) {
        throw std::invalid_argument(kForms);
    }
    if (text_name) {
        throw std::invalid_argument(expectation.name + " 是文本，请用 = 或 ~ 检查");
    }
    expectation.low = limit(expectation.low_text, "下限");
    expectation.high = limit(expectation.high_text, "上限");
    // Equal limits are allowed and accept that one value; with an open end there is nothing to
    // compare.
    if (expectation.low && expectation.high && *expectation.low > *expectation.high) {
        throw std::invalid_argument("下限 " + expectation.low_text + " 大于上限 " + expectation.high_text);
    }
    return expectation;
}

bool holds(const Expectation& expectation, const Measurement& measured) {
    switch (expectation.kind) {
    case Expectation::Kind::matches:
        return glob_match(expectation.expected, measured.text);
    case Expectation::Kind::equals:
        // Set for numeric names only, so its presence selects comparison by value. For a text name
        // 0 and 0x00 differ.
        if (expectation.expected_number) {
            return number_of(measured.text) == *expectation.expected_number;
        }
        return measured.text == expectation.expected;
    default: {
        double value = number_of(measured.text);
        // With limits 15 and "-", a printed 15.0 holds: 15.0 >= 15, and the missing upper limit is
        // passed over.
        return (!expectation.low || value >= *expectation.low) && (!expectation.high || value <= *expectation.high);
    }
    }
}

std::string check_text(const Expectation& expectation, const Measurement& measured) {
    std::string text = expectation.name + " = " + measured.text;
    switch (expectation.kind) {
    case Expectation::Kind::matches:
        return text + "（应匹配 " + expectation.expected + "）";
    case Expectation::Kind::equals:
        return text + "（应为 " + expectation.expected + "）";
    default:
        return text + "（范围 " + expectation.low_text + "～" + expectation.high_text + "）";
    }
}

bool glob_match(const std::string& pattern_text, const std::string& text_bytes) {
    const std::vector<std::string> pattern = utf8_characters(pattern_text);
    const std::vector<std::string> text = utf8_characters(text_bytes);
    // Greedy with one step back: on a mismatch, the last * takes one more character.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == "*") {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star) {
            // Pattern *ab on aab: the star first takes nothing, a fits, b fails on the second a;
            // the star then takes one character and matching resumes at index 1, where a and b
            // fit. Only the latest star needs to be remembered, since giving an earlier one more
            // text could not open a match that the later one cannot reach.
            p = *star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // The text is used up, and only stars can match nothing; any other pattern character left over
    // means no match.
    while (p < pattern.size() && pattern[p] == "*") {
        ++p;
    }
    return p == pattern.size();
}
