#pragma once

// repeat: the first line of a block of script lines run again and again, as
// cycles, until a count or a duration is reached:
//   repeat COUNT [--max-failures N] [--cycles FILE] [--plot FILE]
//   repeat --for DURATION [--max-failures N] [--cycles FILE] [--plot FILE]
// COUNT 1..10000000; DURATION a number with s, m, h or d ("90s", "30m",
// "8h", "2d"), 1 s..30 d. The block's lines follow, up to a line "end".
#include <optional>
#include <string>
#include <vector>

struct RepeatOptions {
    static constexpr long kMaxCount = 10000000;
    static constexpr double kMinSeconds = 1;
    static constexpr double kMaxSeconds = 30 * 86400.0;

    std::optional<long> count;      // repeat COUNT
    std::optional<double> for_s;    // repeat --for DURATION, in seconds
    std::string for_text;           // DURATION as written
    // Failing cycles the block lets pass before it fails: 0 ends it at the
    // first one.
    long max_failures = 0;
    std::optional<std::string> cycles_path;  // --cycles: a CSV row per cycle
    std::optional<std::string> plot_path;    // --plot: the drift page
};

// Reads the words of a repeat line (words[0] is "repeat"). Throws
// std::invalid_argument "重复次数必须为 1～10000000 的整数", "重复时长必须为 1 秒～30
// 天（如 90s、30m、8h、2d）", "允许未通过次数必须为 0～10000000 的整数",
// "repeat 需要次数或 --for 时长", "repeat 只能给出次数或 --for 时长中的一个",
// "缺少参数值：" + option, "未知参数：" + word,
// or "文件名不能为空：" + option.
RepeatOptions parse_repeat_options(const std::vector<std::string>& words);

// Seconds of a duration such as "90s", "30m", "8h", "2d" or "1.5h"; nothing
// for any other text.
std::optional<double> duration_seconds(const std::string& text);

// Whether a script line (trimmed) is the end of a block: its first word is "end".
bool ends_block(const std::string& line);
