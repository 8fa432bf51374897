/*
 * Turns the words of a repeat line into a RepeatOptions and recognises the line that closes its
 * block. parse_repeat_options reads an optional leading count, then pairs of option and value. The
 * helpers for counts and durations answer nothing for a bad text, so that the parser can choose
 * the message that names the permitted range. A returned result has exactly one of count and for_s
 * set.
 */
#include "cli/repeat_options.h"

#include <stdexcept>

#include "cli/command.h"
#include "cli/number_parse.h"

namespace {

const char kCountRange[] = "重复次数必须为 1～10000000 的整数";
const char kDurationRange[] = "重复时长必须为 1 秒～30 天（如 90s、30m、8h、2d）";
const char kFailuresRange[] = "允许未通过次数必须为 0～10000000 的整数";

// A whole number of digits only, within 0..RepeatOptions::kMaxCount.
std::optional<long> whole_number(const std::string& text) {
    // Eight digits are enough for 10000000 and keep value at 99999999 or below, which fits even a
    // 32-bit long. Leading zeros use up digits too: "000000001" is refused.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > RepeatOptions::kMaxCount) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> duration_seconds(const std::string& text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    const char unit = text.back();
    // An unknown unit gives scale 0, which the test below rejects; "1.5h" becomes 1.5 * 3600 =
    // 5400.
    const double scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
    const std::string number = text.substr(0, text.size() - 1);
    if (scale == 0 || !(number[0] >= '0' && number[0] <= '9')) {
        return std::nullopt;  // no sign, no blank, no hexadecimal "0x…" either (its digits come first)
    }
    try {
        // parse_double would take exponents and hexadecimal, so "1e3s" and "0x10s" have to be
        // stopped before it.
        if (number.find_first_of("xXeEpP") != std::string::npos) {
            return std::nullopt;
        }
        return parse_double(number) * scale;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

RepeatOptions parse_repeat_options(const std::vector<std::string>& words) {
    RepeatOptions options;
    std::size_t i = 1;
    // Any first word without a leading "--" is taken as the count, so "-5" is reported as a bad
    // count and not as an unknown option.
    if (i < words.size() && words[i] != "--for" && words[i].compare(0, 2, "--") != 0) {
        options.count = whole_number(words[i]);
        if (!options.count || *options.count < 1) {
            throw std::invalid_argument(kCountRange);
        }
        ++i;
    }
    // Each round takes an option and its value; when an option is repeated, the last value stands.
    for (; i < words.size(); i += 2) {
        const std::string& option = words[i];
        const bool known = option == "--for" || option == "--max-failures" || option == "--cycles" || option == "--plot";
        if (!known) {
            throw std::invalid_argument("未知参数：" + option);
        }
        // Tested before the value is looked for, so "repeat 5 --for" reports the conflict and not
        // a missing value.
        if (option == "--for" && options.count) {
            throw std::invalid_argument("repeat 只能给出次数或 --for 时长中的一个");
        }
        if (i + 1 >= words.size()) {
            throw std::invalid_argument("缺少参数值：" + option);
        }
        const std::string& value = words[i + 1];
        if (option == "--for") {
            options.for_s = duration_seconds(value);
            if (!options.for_s || *options.for_s < RepeatOptions::kMinSeconds ||
                *options.for_s > RepeatOptions::kMaxSeconds) {
                throw std::invalid_argument(kDurationRange);
            }
            options.for_text = value;
        } else if (option == "--max-failures") {
            const std::optional<long> failures = whole_number(value);
            if (!failures) {
                throw std::invalid_argument(kFailuresRange);
            }
            options.max_failures = *failures;
        } else if (option == "--cycles") {
            options.cycles_path = file_name(option, value);
        } else {
            options.plot_path = file_name(option, value);
        }
    }
    if (!options.count && !options.for_s) {
        throw std::invalid_argument("repeat 需要次数或 --for 时长");
    }
    return options;
}

bool ends_block(const std::string& line) {
    // "endless" does not end a block: a blank or the end of the line must follow. The size test
    // comes first, so line[3] is read only when it exists.
    return line.compare(0, 3, "end") == 0 && (line.size() == 3 || line[3] == ' ' || line[3] == '\t');
}
