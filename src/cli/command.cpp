#include "cli/command.h"

#include <stdexcept>

#include "cli/number_parse.h"
#include "qxd7/checked.h"
#include "qxd7/scan.h"
#include "qxd7/servo.h"

namespace {

const char kSettleRange[] = "稳定时间必须为 0～10 秒";

const char* const kCommandWords[] = {"move-mm", "move-raw", "pwm",  "read", "watch", "pwm-zero", "clear", "sn",
                                     "version", "shell",    "help", "quit", "exit",  "scan",     "sleep", "run"};

}  // namespace

bool is_command_word(const std::string& word) {
    for (const char* known : kCommandWords) {
        if (word == known) {
            return true;
        }
    }
    return false;
}

Command parse_command(const std::vector<std::string>& words) {
    Command command;
    if (words.empty()) {
        return command;
    }
    command.name = words[0];
    if (command.name == "expect") {
        throw std::invalid_argument("expect 只能用在脚本中");  // load_script reads its lines itself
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
            command.csv_path = value;
        } else if ((is_watch || is_move) && option == "--plot") {
            command.plot_path = value;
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
