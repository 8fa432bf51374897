#pragma once

#include <optional>
#include <string>
#include <vector>

// The defaults of the command options, shared by the Command record, the
// menu's prompts and the usage text.
namespace command_defaults {
constexpr int kSpeed = 2000;       // 0.001 stroke per second
constexpr int kCurrent = 800;      // mA
constexpr int kCount = 20;         // status queries of watch
constexpr double kInterval = 0.1;  // seconds between the starts of two queries
// The interval as the menu and the usage text write it.
constexpr const char* kIntervalText = "0.1";
constexpr double kWait = 0;          // seconds a move waits for its target; 0 = no wait
constexpr double kTolerance = 0.1;   // mm a move may end off its target
constexpr const char* kToleranceText = "0.1";
constexpr double kSettle = 0.1;      // seconds a move must stay within the tolerance to count as there
constexpr const char* kSettleText = "0.1";
constexpr double kWaitInterval = 0.02;  // seconds between the starts of two queries of a move's wait
constexpr const char* kWaitIntervalText = "0.02";
constexpr int kScanFrom = 1;         // device IDs a scan asks, from..to
constexpr int kScanTo = 127;
}  // namespace command_defaults

// One command, as a script word list or a menu choice gives it.
struct Command {
    std::string name = "shell";
    std::string mode = "psc";
    int position = 0;
    int speed = command_defaults::kSpeed;
    int current = command_defaults::kCurrent;
    int pwm = 0;
    int count = command_defaults::kCount;
    double interval = command_defaults::kInterval;
    // move-mm, move-raw: --wait seconds (0, or 0.02..3600), --tolerance mm
    // (0.001..30), --settle seconds (0..10, shorter than the wait) and
    // --interval seconds between its queries (0.001..1) of the check that
    // the drive got there and stays.
    double wait = command_defaults::kWait;
    double tolerance = command_defaults::kTolerance;
    double settle = command_defaults::kSettle;
    double wait_interval = command_defaults::kWaitInterval;
    // scan: --from and --to, 1 <= from <= to <= 127.
    int scan_from = command_defaults::kScanFrom;
    int scan_to = command_defaults::kScanTo;
    // sleep: seconds, 0.001..3600.
    double sleep_seconds = 0;
    // run: the script file as given, "-" for standard input.
    std::string script_path;
    std::optional<std::string> csv_path;   // --csv: a CSV row per status sample
    std::optional<std::string> plot_path;  // --plot: a plot of the run at its end
};

// report PATH... [--since UTC] [--until UTC] [--station NAME] [--part TEXT]
// [--csv FILE] [--html FILE]: the records it reads and what it writes, as
// given; the times are read by the report itself.
struct ReportOptions {
    std::vector<std::string> paths;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> station;
    std::optional<std::string> part;
    std::optional<std::string> csv_path;
    std::optional<std::string> html_path;
};

// units FILE [--poll SECONDS] [--gone COUNT] [--count N] [--confirm]
// [--session PATH]: the station's loop over units, each tested with the script.
struct UnitsOptions {
    std::string script_path;
    double poll_s = 0.2;                     // between the status requests of a wait, 0.05..10
    int gone_after = 3;                      // unanswered polls in a row that mean a removal, 1..100
    std::optional<int> count;                // units after which the session ends, 1..1000000
    bool confirm = false;                    // the operator confirms each unit at a prompt
    std::optional<std::string> session_path; // JSON Lines of the session
};

bool is_command_word(const std::string& word);

// The value of a file option (--trace, --csv, …); throws std::invalid_argument
// "文件名不能为空：" + option when it is empty.
std::string file_name(const std::string& option, const std::string& value);

// Reads a command from its words (the command line after the connection
// options, or a line typed at the menu). No words: the menu ("shell").
// Throws std::invalid_argument with the message to show.
// report and units, which only a command line gives, throw "report 只能作为命令使用"
// and "units 只能作为命令使用".
Command parse_command(const std::vector<std::string>& words);

// Reads the words of report (words[0] is "report"). Throws
// std::invalid_argument with the message to show.
ReportOptions parse_report(const std::vector<std::string>& words);

// Reads the words of units (words[0] is "units"). Throws
// std::invalid_argument with the message to show.
UnitsOptions parse_units(const std::vector<std::string>& words);
