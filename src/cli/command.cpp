#include "cli/command.h"

#include <stdexcept>

#include "cli/number_parse.h"
#include "qxd7/checked.h"
#include "qxd7/scan.h"
#include "qxd7/servo.h"

namespace {

const char kSettleRange[] = "稳定时间必须为 0～10 秒";

const char* const kCommandWords[] = {"move-mm", "move-raw", "pwm",  "read", "watch", "pwm-zero", "clear", "sn",
                                     "version", "shell",    "help", "quit", "exit",  "scan",     "sleep", "run",
                                     "report",  "units"};

}  // namespace

bool is_command_word(const std::string& word) {
    for (const char* known : kCommandWords) {
        if (word == known) {
            return true;
        }
    }
    return false;
}

std::string file_name(const std::string& option, const std::string& value) {
    if (value.empty()) {
        throw std::invalid_argument("文件名不能为空：" + option);
    }
    return value;
}

Command parse_command(const std::vector<std::string>& words) {
    Command command;
    if (words.empty()) {
        return command;
    }
    command.name = words[0];
    if (command.name == "expect" || command.name == "repeat" || command.name == "end") {
        // load_script reads these lines itself
        throw std::invalid_argument(command.name + " 只能用在脚本中");
    }
    if (command.name == "report") {
        throw std::invalid_argument("report 只能作为命令使用");  // main.cpp runs it before any bus is opened
    }
    if (command.name == "units") {
        throw std::invalid_argument("units 只能作为命令使用");  // main.cpp runs the loop over units
    }
    if (!is_command_word(command.name)) {
        throw std::invalid_argument("未知命令，请输入菜单编号或 h 查看帮助：" + command.name);
    }
    bool is_move = command.name == "move-mm" || command.name == "move-raw";
    bool is_watch = command.name == "watch";
    bool is_scan = command.name == "scan";
    bool wait_interval_given = false;
    std::size_t first_option = 1;
    if (is_move) {
        if (words.size() < 2) {
            throw std::invalid_argument("请输入目标位置");
        }
        command.position =
            command.name == "move-mm" ? qxd7::mm_to_raw(parse_double(words[1])) : parse_int(words[1]);
        first_option = 2;
    } else if (command.name == "pwm") {
        if (words.size() < 2) {
            throw std::invalid_argument("请输入 PWM（-1000～1000）");
        }
        command.pwm = parse_int(words[1]);
        first_option = 2;
    } else if (command.name == "sleep") {
        if (words.size() < 2) {
            throw std::invalid_argument("请输入等待时间（0.001～3600 秒）");
        }
        command.sleep_seconds = parse_double(words[1]);
        first_option = 2;
    } else if (command.name == "run") {
        if (words.size() < 2) {
            throw std::invalid_argument("请输入脚本文件路径（- 表示标准输入）");
        }
        command.script_path = words[1];
        first_option = 2;
    }

    for (std::size_t i = first_option; i < words.size(); i += 2) {
        const std::string& option = words[i];
        if (i + 1 >= words.size()) {
            throw std::invalid_argument("缺少参数值：" + option);
        }
        const std::string& value = words[i + 1];
        if (is_move && option == "--speed") {
            command.speed = parse_int(value);
        } else if (is_move && option == "--current") {
            command.current = parse_int(value);
        } else if (is_move && option == "--mode") {
            command.mode = value;
        } else if (is_move && option == "--wait") {
            command.wait = parse_double(value);
        } else if (is_move && option == "--tolerance") {
            command.tolerance = parse_double(value);
        } else if (is_move && option == "--settle") {
            try {
                command.settle = parse_double(value);
            } catch (const std::invalid_argument&) {
                throw std::invalid_argument(kSettleRange);
            }
        } else if (is_move && option == "--interval") {
            command.wait_interval = parse_double(value);
            wait_interval_given = true;
        } else if (is_watch && option == "--count") {
            command.count = parse_int(value);
        } else if (is_watch && option == "--interval") {
            command.interval = parse_double(value);
        } else if ((is_watch || is_move) && option == "--csv") {
            command.csv_path = file_name(option, value);
        } else if ((is_watch || is_move) && option == "--plot") {
            command.plot_path = file_name(option, value);
        } else if (is_scan && option == "--from") {
            command.scan_from = parse_int(value);
        } else if (is_scan && option == "--to") {
            command.scan_to = parse_int(value);
        } else {
            throw std::invalid_argument("未知参数：" + option);
        }
    }

    if (is_move) {
        qxd7::check_move(command.position, command.speed, command.current, command.mode);
        if (command.wait != 0 && !(command.wait >= 0.02 && command.wait <= 3600)) {
            throw std::invalid_argument("等待时间必须为 0～3600 秒（0 表示不等待）");
        }
        if (!(command.tolerance >= 0.001 && command.tolerance <= 30)) {
            throw std::invalid_argument("到位误差必须为 0.001～30 mm");
        }
        if (!(command.settle >= 0 && command.settle <= 10)) {
            throw std::invalid_argument(kSettleRange);
        }
        if (!(command.wait_interval >= 0.001 && command.wait_interval <= 1)) {
            throw std::invalid_argument("查询间隔必须为 0.001～1 秒");
        }
        // A stretch as long as the wait would have to be complete at the deadline, when no query starts.
        if (command.wait != 0 && command.settle >= command.wait) {
            throw std::invalid_argument("稳定时间必须短于等待时间");
        }
        if (command.wait == 0 && wait_interval_given) {
            throw std::invalid_argument("--interval 只用于 watch 和带 --wait 的移动命令");
        }
        if (command.wait == 0 && (command.csv_path || command.plot_path)) {
            throw std::invalid_argument("--csv 和 --plot 只用于 watch 和带 --wait 的移动命令");
        }
    } else if (command.name == "pwm") {
        qxd7::check_pwm(command.pwm);
    } else if (is_watch) {
        qxd7::checked(command.count, 1, 1000000, "count");
        if (command.interval < 0.02 || command.interval > 3600) {
            throw std::invalid_argument("查询间隔必须为 0.02～3600 秒");
        }
    } else if (is_scan) {
        qxd7::check_scan_range(command.scan_from, command.scan_to);
    } else if (command.name == "sleep") {
        if (!(command.sleep_seconds >= 0.001 && command.sleep_seconds <= 3600)) {
            throw std::invalid_argument("等待时间必须为 0.001～3600 秒");
        }
    }
    return command;
}

ReportOptions parse_report(const std::vector<std::string>& words) {
    ReportOptions options;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.compare(0, 2, "--") != 0) {
            options.paths.push_back(word);
            continue;
        }
        std::optional<std::string>* value = word == "--since"     ? &options.since
                                            : word == "--until"   ? &options.until
                                            : word == "--station" ? &options.station
                                            : word == "--part"    ? &options.part
                                            : word == "--csv"     ? &options.csv_path
                                            : word == "--html"    ? &options.html_path
                                                                  : nullptr;
        if (!value) {
            throw std::invalid_argument("未知参数：" + word);
        }
        if (i + 1 >= words.size()) {
            throw std::invalid_argument("缺少参数值：" + word);
        }
        *value = words[++i];
    }
    if (options.paths.empty()) {
        throw std::invalid_argument("请输入结果记录的文件或文件夹");
    }
    return options;
}

UnitsOptions parse_units(const std::vector<std::string>& words) {
    UnitsOptions options;
    if (words.size() < 2 || words[1].compare(0, 2, "--") == 0) {
        throw std::invalid_argument("请输入脚本文件路径");
    }
    options.script_path = words[1];
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--confirm") {
            options.confirm = true;
            continue;
        }
        if (option != "--poll" && option != "--gone" && option != "--count" && option != "--session") {
            throw std::invalid_argument("未知参数：" + option);
        }
        if (i + 1 >= words.size()) {
            throw std::invalid_argument("缺少参数值：" + option);
        }
        const std::string& value = words[++i];
        if (option == "--poll") {
            options.poll_s = parse_double(value);
            if (!(options.poll_s >= 0.05 && options.poll_s <= 10)) {
                throw std::invalid_argument("查询间隔必须为 0.05～10 秒");
            }
        } else if (option == "--gone") {
            options.gone_after = parse_int(value);
            qxd7::checked(options.gone_after, 1, 100, "gone");
        } else if (option == "--count") {
            options.count = parse_int(value);
            qxd7::checked(*options.count, 1, 1000000, "count");
        } else {
            options.session_path = value;
        }
    }
    return options;
}
