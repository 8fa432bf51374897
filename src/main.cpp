// qxd7_demo: console front end for one QX-D7 micro servo drive.

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console.h"
#include "qxd7/rounding.h"
#include "qxd7/servo.h"
#include "qxd7/transport.h"

namespace {

using qxd7::Feedback;
using qxd7::Servo;

// ---------------------------------------------------------------------------
// Ctrl+C: the handler stores 1 and nothing else; the main thread looks at the
// flag where it can act on it. Only the menu clears it.

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) {
    interrupted = 1;
}

// The two ways a prompt gives up. Deliberately outside the std::exception
// family, so that a handler for ordinary errors never swallows them.
struct CancelOperation {};
struct EndOfInput {};

// ---------------------------------------------------------------------------
// Texts

const char kUsage[] =
    "QX-D7 微型伺服驱动器：经典 CAN，单轴，默认 ID=1，0～4095 对应 0～30 mm\n"
    "qxd7_demo [连接参数] [命令]；不带命令时进入中文数字菜单。\n"
    "  --id 1 --timeout 1 --dry-run\n"
    "  Windows：--channel 0x51 --bitrate 1000000 [--dll 路径]\n"
    "  Linux：  --interface can0（波特率使用 ip link 配置）\n"
    "脚本命令：\n"
    "  move-mm N / move-raw N：毫米位移 / 原始位置控制\n"
    "    可选参数：--speed 2000 --current 800 --mode psc|ps\n"
    "  read：读取状态；watch --count 20 --interval 0.1：周期查询\n"
    "  pwm N：恒 PWM 控制（-1000～1000）；pwm-zero：PWM 归零\n"
    "  clear：清故障；sn：读取 SN；version：读取版本\n"
    "  shell：交互菜单；help：帮助；quit：退出\n"
    "速度单位为 0.001 行程/s，电流单位为 mA，超时时间单位为秒。\n"
    "psc：位置速度电流控制（默认）；ps：位置速度控制。\n"
    "PWM 为整数，-1000～1000 对应 -100%～100% 占空比。\n"
    "连接参数写在命令前。--dry-run 只预览报文，不连接硬件。\n";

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

// ---------------------------------------------------------------------------
// Strict number parsing

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Decimal, or hexadecimal when the text itself starts with [+-]0x; a leading
// zero never means octal.
int parse_int(const std::string& text) {
    std::size_t prefix = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    bool hex = text.size() >= prefix + 2 && text[prefix] == '0' && (text[prefix + 1] == 'x' || text[prefix + 1] == 'X');
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(begin, &end, hex ? 16 : 10);
    if (end == begin || errno == ERANGE || end != begin + text.size() ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw std::invalid_argument("无效整数：" + text);
    }
    return static_cast<int>(value);
}

double parse_double(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || end != begin + text.size() || !std::isfinite(value)) {
        throw std::invalid_argument("无效数值：" + text);
    }
    return value;
}

// ---------------------------------------------------------------------------
// Commands

struct Command {
    std::string name = "shell";
    std::string mode = "psc";
    int position = 0;
    int speed = 2000;
    int current = 800;
    int pwm = 0;
    int count = 20;
    double interval = 0.1;
};

const char* const kCommandWords[] = {"move-mm", "move-raw", "pwm",  "read",    "watch", "pwm-zero", "clear",
                                     "sn",      "version",  "shell", "help", "quit",  "exit"};

bool is_command_word(const std::string& word) {
    for (const char* known : kCommandWords) {
        if (word == known) {
            return true;
        }
    }
    return false;
}

void check_mode(const std::string& mode) {
    if (mode != "psc" && mode != "ps") {
        throw std::invalid_argument("控制模式必须为 psc（位置速度电流）或 ps（位置速度）");
    }
}

Command parse_command(const std::vector<std::string>& words) {
    Command command;
    if (words.empty()) {
        return command;
    }
    command.name = words[0];
    if (!is_command_word(command.name)) {
        throw std::invalid_argument("未知命令，请输入菜单编号或 h 查看帮助：" + command.name);
    }
    bool is_move = command.name == "move-mm" || command.name == "move-raw";
    bool is_watch = command.name == "watch";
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
        } else if (is_watch && option == "--count") {
            command.count = parse_int(value);
        } else if (is_watch && option == "--interval") {
            command.interval = parse_double(value);
        } else {
            throw std::invalid_argument("未知参数：" + option);
        }
    }

    if (is_move) {
        qxd7::checked(command.position, 0, 4095, "position");
        qxd7::checked(command.speed, 0, 65535, "speed");
        qxd7::checked(command.current, 0, 10000, "current");
        check_mode(command.mode);
    } else if (command.name == "pwm") {
        qxd7::checked(command.pwm, -1000, 1000, "PWM");
    } else if (is_watch) {
        qxd7::checked(command.count, 1, 1000000, "count");
        if (command.interval < 0.02 || command.interval > 3600) {
            throw std::invalid_argument("查询间隔必须为 0.02～3600 秒");
        }
    }
    return command;
}

// ---------------------------------------------------------------------------
// Execution and the status line

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

void print_feedback(const Feedback& feedback) {
    std::cout << "位移=";
    std::string mm = fixed(qxd7::raw_to_mm(feedback.position), 3);
    char status[8];
    std::snprintf(status, sizeof status, "%02X", static_cast<unsigned>(feedback.status) & 0xFFu);
    std::cout << mm << " mm（原始值=" << feedback.position << "） 速度=" << fixed(feedback.speed * 0.001, 3)
              << " 行程/s 电流=" << feedback.current << " mA 状态码=0x" << status << "\n";
}

void watch(Servo& servo, const Command& command) {
    using Clock = std::chrono::steady_clock;
    if (command.count <= 0 || interrupted) {
        return;
    }
    auto interval = std::chrono::milliseconds(static_cast<long long>(command.interval * 1000));
    for (int done = 0;;) {
        auto start = Clock::now();
        print_feedback(servo.read_status());
        std::cout.flush();  // each line as it comes, also into a pipe
        if (++done >= command.count || interrupted) {
            return;
        }
        for (auto end = start + interval; Clock::now() < end;) {
            console::sleep_one_millisecond();
            if (interrupted) {
                return;
            }
        }
    }
}

// Dry run: show the request frames of a read, since no answer can come.
void preview_read(Servo& servo, const std::string& name) {
    if (name == "sn") {
        for (std::uint8_t index = 0; index < 5; ++index) {
            servo.bus.send(servo.make_frame({0xE6, index}));
        }
    } else if (name == "version") {
        servo.bus.send(servo.make_frame({0xF0}));
    } else {
        servo.bus.send(servo.make_frame({0xA0}));
    }
    std::cout << "报文预览：未连接硬件，无实际回读\n";
}

void execute(Servo& servo, const Command& command, bool dry_run) {
    const std::string& name = command.name;
    if (name == "move-mm" || name == "move-raw") {
        servo.move_to(command.position, command.speed, command.current, command.mode);
        std::cout << "目标已发送：" << fixed(qxd7::raw_to_mm(command.position), 3) << " mm（原始值=" << command.position
                  << "），模式：" << (command.mode == "psc" ? "位置速度电流控制" : "位置速度控制") << "\n";
    } else if (name == "pwm" || name == "pwm-zero") {
        int value = name == "pwm" ? command.pwm : 0;
        servo.set_pwm(value);
        if (value != 0) {
            std::cout << "恒 PWM 指令已发送：PWM=" << value << "，占空比=" << fixed(value / 10.0, 1) << "%\n";
        } else {
            std::cout << "PWM 归零指令已发送\n";
        }
    } else if (name == "clear") {
        servo.clear_fault();
        std::cout << "清故障指令已发送\n";
    } else if (dry_run) {
        preview_read(servo, name);
    } else if (name == "read") {
        print_feedback(servo.read_status());
    } else if (name == "sn") {
        std::cout << "设备 SN：";
        std::cout << servo.serial_number() << "\n";
    } else if (name == "version") {
        std::cout << "设备版本：";
        std::cout << servo.version() << "\n";
    } else if (name == "watch") {
        watch(servo, command);
    }
}

// ---------------------------------------------------------------------------
// Prompts

// After Ctrl+C broke a read, both the stream and stdio must read again.
void clear_input_error() {
    std::cin.clear();
    std::clearerr(stdin);
}

double prompt_number(const std::string& label, bool integer, double min, double max,
                     const std::optional<std::string>& default_text) {
    for (;;) {
        std::cout << label;
        if (default_text) {
            std::cout << " [回车默认 " << *default_text << "]";
        }
        std::cout << "：" << std::flush;

        std::string line;
        bool read = static_cast<bool>(std::getline(std::cin, line));
        if (interrupted) {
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
    return prompt_int("速度（0～65535，单位 0.001 行程/s）", 0, 65535, "2000");
}

int prompt_current() {
    return prompt_int("电流限制（0～10000 mA）", 0, 10000, "800");
}

// ---------------------------------------------------------------------------
// Menu

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Builds the command of one menu line: a number of the menu, or a script
// command as it would be written on the command line.
Command command_from_choice(const std::string& choice) {
    if (choice.find_first_not_of("0123456789") != std::string::npos) {
        return parse_command(split_words(choice));
    }
    Command command;
    if (choice == "1" || choice == "2") {
        command.name = choice == "1" ? "move-mm" : "move-raw";
        command.position = choice == "1" ? prompt_mm() : prompt_int("目标原始位置（0～4095）", 0, 4095, std::nullopt);
        command.speed = prompt_speed();
        command.current = prompt_current();
        command.mode = "psc";
    } else if (choice == "3") {
        command.name = "read";
    } else if (choice == "4") {
        command.name = "watch";
        command.count = prompt_int("查询次数（1～1000000）", 1, 1000000, "20");
        command.interval = prompt_number("查询间隔（0.02～3600 秒）", false, 0.02, 3600, "0.1");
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

void run_menu(Servo& servo, bool dry_run) {
    std::cout << kMenu;
    for (;;) {
        if (interrupted) {
            break;
        }
        std::cout << "请选择功能（0～10，h 显示菜单）：" << std::flush;
        if (!std::cout) {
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
            if (interrupted) {
                throw CancelOperation{};
            }
            execute(servo, command, dry_run);
            if (interrupted) {
                std::cout << kStopped;
            }
        } catch (const CancelOperation&) {
            std::cout << "已取消，返回菜单。\n";
        } catch (const EndOfInput&) {
            break;
        } catch (const std::exception& error) {
            if (interrupted) {
                std::cout << kStopped;
            } else {
                std::cerr << "错误：" << error.what() << "\n";
            }
        }
        interrupted = 0;
    }
    std::cout << "已退出控制程序。\n";
}

// ---------------------------------------------------------------------------
// Entry

struct Connection {
    int id = 1;
    int timeout_ms = 1000;
    int channel = 0x51;
    int bitrate = 1000000;
    std::string dll_path;
    std::string interface_name = "can0";
    bool dry_run = false;
};

// The one place that chooses the transport.
std::unique_ptr<qxd7::Bus> make_transport(const Connection& connection) {
    if (connection.dry_run) {
        return std::make_unique<qxd7::DryRunBus>();
    }
#if defined(QXD7_HAS_SOCKET_CAN)
    // On Linux an adapter is a network interface; the PCAN-Basic library is
    // used only when named.
    if (connection.dll_path.empty()) {
        return std::make_unique<qxd7::SocketCanBus>(connection.interface_name);
    }
#endif
    return std::make_unique<qxd7::PcanBus>(connection.channel, connection.bitrate, connection.dll_path);
}

int run(const std::vector<std::string>& args) {
    Connection connection;
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string& word = args[i];
        if (word.compare(0, 2, "--") != 0) {
            break;
        }
        if (word == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (word == "--dry-run") {
            connection.dry_run = true;
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw std::invalid_argument("缺少参数值：" + word);
        }
        const std::string& value = args[i + 1];
        if (word == "--id") {
            connection.id = parse_int(value);
        } else if (word == "--channel") {
            connection.channel = parse_int(value);
        } else if (word == "--bitrate") {
            connection.bitrate = parse_int(value);
        } else if (word == "--interface") {
            connection.interface_name = value;
        } else if (word == "--dll") {
            connection.dll_path = value;
        } else if (word == "--timeout") {
            double seconds = parse_double(value);
            if (seconds < 0.001 || seconds > 3600) {
                throw std::invalid_argument("超时时间必须为 0.001～3600 秒");
            }
            connection.timeout_ms = static_cast<int>(qxd7::rounded(seconds * 1000));
        } else {
            throw std::invalid_argument("未知参数：" + word);
        }
        i += 2;
    }
    qxd7::checked(connection.id, 1, 127, "ID");

    Command command = parse_command(std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end()));
    if (command.name == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command.name == "quit" || command.name == "exit") {
        return 0;
    }

    std::unique_ptr<qxd7::Bus> bus = make_transport(connection);
    Servo servo(*bus, connection.id, connection.timeout_ms);
    if (command.name != "shell") {
        execute(servo, command, connection.dry_run);
    } else {
        std::cout << "QX-D7 微型伺服驱动器 | 设备 ID：" << connection.id << " | 行程：0～30 mm\n"
                  << "默认模式：位置速度电流控制\n";
        if (connection.dry_run) {
            std::cout << "当前为报文预览模式，未连接硬件。\n";
        }
        run_menu(servo, connection.dry_run);
    }
    return interrupted ? 130 : 0;  // taken before the transport goes
}

int run_program(const std::vector<std::string>& args) {
    console::use_utf8();
    console::install_interrupt_handler(on_interrupt);
    try {
        return run(args);
    } catch (const std::exception& error) {
        // run() has already destroyed the transport while unwinding.
        std::cerr << "错误：" << error.what() << "\n";
        return 1;
    }
}

}  // namespace

#ifdef _WIN32
// Windows passes the command line as UTF-16; a narrow main would get it in the
// ANSI code page, which cannot hold every path.
int wmain(int argc, wchar_t** argv) {
    return run_program(console::utf8_arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
    return run_program(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
