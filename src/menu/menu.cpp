#include "menu/menu.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/number_parse.h"
#include "cli/output.h"
#include "cli/words.h"
#include "qxd7/protocol.h"
#include "qxd7/servo.h"
#include "recording/recording_files.h"
#include "run/execute.h"
#include "run/run_plan.h"

namespace {

// The two ways a prompt gives up. Deliberately outside the std::exception
// family, so that a handler for ordinary errors never swallows them.
struct CancelOperation {};
struct EndOfInput {};

const char kMenu[] =
    "\n"
    "========== QX-D7 微型伺服控制菜单 ==========\n"
    "  1. 位移控制（mm，位置速度电流控制）\n"
    "  2. 原始位置控制（0～4095，位置速度电流控制）\n"
    "  3. 读取当前状态\n"
    "  4. 周期读取状态\n"
    "  5. PWM 归零\n"
    "  6. 清除故障\n"
    "  7. 读取设备 SN\n"
    "  8. 读取版本\n"
    "  9. 位移控制（mm，位置速度控制）\n"
    " 10. 恒 PWM 控制（-1000～1000）\n"
    "  0. 退出\n"
    "输入编号选择功能；输入 h 显示菜单；填写参数时输入 q 取消。\n";

const char kStopped[] = "\n已停止当前操作，返回菜单。\n";

// After a stop ended a command: Ctrl+C returns to the menu and says so; a
// termination ends the menu as Ctrl+C at its prompt does.
void report_stop() {
    if (!termination_requested()) {
        std::cout << kStopped;
    }
}

// After Ctrl+C broke a read, both the stream and stdio must read again.
void clear_input_error() {
    std::cin.clear();
    std::clearerr(stdin);
}

// Writes a prompt. False when the output has failed: the menu then ends. A
// write that Ctrl+C broke off counts as written, and the caller finds the
// request in the flag, as after a read that it broke off.
bool show_prompt(const std::string& text) {
    std::cout << text;
    try {
        flush_output();
    } catch (const qxd7::Interrupted&) {
        // the request stays set for the caller
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

double prompt_number(const std::string& label, bool integer, double min, double max,
                     const std::optional<std::string>& default_text) {
    for (;;) {
        std::string prompt = label;
        if (default_text) {
            prompt += " [回车默认 " + *default_text + "]";
        }
        if (!show_prompt(prompt + "：")) {
            throw EndOfInput{};  // the menu ends when its output fails
        }

        std::string line;
        bool read = !interrupt_requested() && std::getline(std::cin, line);
        if (interrupt_requested()) {
            clear_input_error();
            throw CancelOperation{};
        }
        if (!read) {
            throw EndOfInput{};
        }
        std::string answer = trim(line);
        if (answer == "q" || answer == "Q") {
            throw CancelOperation{};
        }
        if (answer.empty() && default_text) {
            answer = *default_text;
        }
        try {
            double value = integer ? parse_int(answer) : parse_double(answer);
            if (min <= value && value <= max) {
                return value;
            }
        } catch (const std::exception&) {
            // refused like an out-of-range answer
        }
        std::cout << "输入无效，请按提示填写范围内的" << (integer ? "整数" : "数值") << "；输入 q 取消。\n";
    }
}

int prompt_int(const std::string& label, int min, int max, const std::optional<std::string>& default_text) {
    return static_cast<int>(prompt_number(label, true, min, max, default_text));
}

int prompt_mm() {
    return qxd7::mm_to_raw(prompt_number("目标位移（0～30 mm）", false, 0, 30, std::nullopt));
}

int prompt_speed() {
    return prompt_int("速度（0～65535，单位 0.001 行程/s）", 0, 65535, std::to_string(command_defaults::kSpeed));
}

int prompt_current() {
    return prompt_int("电流限制（0～10000 mA）", 0, 10000, std::to_string(command_defaults::kCurrent));
}

// ---------------------------------------------------------------------------
// Menu

// Builds the command of one menu line: a number of the menu, or a script
// command as it would be written on the command line.
Command command_from_choice(const std::string& choice) {
    if (choice.find_first_not_of("0123456789") != std::string::npos) {
        return parse_command(split_words(choice));
    }
    Command command;
    if (choice == "1" || choice == "2") {
        command.name = choice == "1" ? "move-mm" : "move-raw";
        command.position = choice == "1" ? prompt_mm() : prompt_int("目标原始位置（0～4095）", 0, qxd7::protocol::kMaxRaw, std::nullopt);
        command.speed = prompt_speed();
        command.current = prompt_current();
        command.mode = "psc";
    } else if (choice == "3") {
        command.name = "read";
    } else if (choice == "4") {
        command.name = "watch";
        command.count = prompt_int("查询次数（1～1000000）", 1, 1000000, std::to_string(command_defaults::kCount));
        command.interval =
            prompt_number("查询间隔（0.02～3600 秒）", false, 0.02, 3600, std::string(command_defaults::kIntervalText));
        std::cout << "开始周期查询，按 Ctrl+C 返回菜单。\n";
    } else if (choice == "5") {
        command.name = "pwm-zero";
    } else if (choice == "6") {
        command.name = "clear";
    } else if (choice == "7") {
        command.name = "sn";
    } else if (choice == "8") {
        command.name = "version";
    } else if (choice == "9") {
        command.name = "move-mm";
        command.position = prompt_mm();
        command.speed = prompt_speed();
        command.current = 0;
        command.mode = "ps";
    } else if (choice == "10") {
        command.name = "pwm";
        command.pwm = prompt_int("PWM（-1000～1000，对应 -100%～100% 占空比）", -1000, 1000, std::nullopt);
    } else {
        throw std::invalid_argument("无效的菜单编号，请输入 0～10；输入 h 显示菜单。");
    }
    return command;
}

}  // namespace

int run_menu(qxd7::Servo& servo, const Connection& connection) {
    std::cout << "QX-D7 微型伺服驱动器 | 设备 ID：" << connection.id << " | 行程：0～30 mm\n"
              << "默认模式：位置速度电流控制\n";
    if (connection.dry_run) {
        std::cout << "当前为报文预览模式，未连接硬件。\n";
    }
    std::cout << kMenu;
    for (;;) {
        if (interrupt_requested()) {
            break;
        }
        // Ends as Ctrl+C at the read ends it when Ctrl+C broke the prompt off.
        if (!show_prompt("请选择功能（0～10，h 显示菜单）：") || interrupt_requested()) {
            break;
        }
        std::string line;
        if (!std::getline(std::cin, line)) {
            break;
        }
        std::string choice = trim(line);
        if (choice.empty()) {
            continue;
        }
        if (choice == "0" || choice == "quit" || choice == "exit" || choice == "q") {
            break;
        }
        if (choice == "h" || choice == "help" || choice == "菜单") {
            std::cout << kMenu;
            continue;
        }
        try {
            Command command = command_from_choice(choice);
            if (command.name == "shell") {
                std::cout << kMenu;
                continue;  // the flag stays as it is on this path
            }
            if (interrupt_requested()) {
                throw CancelOperation{};
            }
            check_distinct_files(recording_files(connection, command));
            execute(servo, command, connection);
            if (interrupt_requested()) {
                report_stop();
            }
        } catch (const CancelOperation&) {
            if (!termination_requested()) {
                std::cout << "已取消，返回菜单。\n";
            }
        } catch (const EndOfInput&) {
            break;
        } catch (const qxd7::Interrupted&) {
            clear_input_error();  // also after a script read from standard input (run -)
            report_stop();
        } catch (const std::exception& error) {
            if (!std::cout) {
                break;  // the menu ends when its output fails
            }
            if (interrupt_requested()) {
                report_stop();
            } else {
                std::cerr << "错误：" << error.what() << "\n";
            }
        }
        clear_interrupt();
    }
    std::cout << "已退出控制程序。\n";
    return interrupt_requested() ? stop_exit_status() : 0;  // taken before the transport goes
}
