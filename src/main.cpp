// qxd7_demo: console front end for one QX-D7 micro servo drive.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "command_context.h"
#include "console.h"
#include "interrupt.h"
#include "measurement.h"
#include "move_wait_command.h"
#include "number_parse.h"
#include "output.h"
#include "read_command.h"
#include "recorders.h"
#include "recording_files.h"
#include "result_files.h"
#include "run_record.h"
#include "scan_command.h"
#include "script_run.h"
#include "sleep_command.h"
#include "watch_command.h"
#include "qxd7/number_text.h"
#include "qxd7/protocol.h"
#include "qxd7/servo.h"
#include "qxd7/sha256.h"
#include "qxd7/trace_bus.h"
#include "qxd7/transport.h"
#include "words.h"

namespace {

using qxd7::Servo;
using qxd7::fixed;

// The two ways a prompt gives up. Deliberately outside the std::exception
// family, so that a handler for ordinary errors never swallows them.
struct CancelOperation {};
struct EndOfInput {};

// ---------------------------------------------------------------------------
// Texts

std::string usage_text() {
    using namespace command_defaults;
    return "QX-D7 微型伺服驱动器：经典 CAN，单轴，默认 ID=1，0～4095 对应 0～30 mm\n"
           "qxd7_demo [连接参数] [命令]；不带命令时进入中文数字菜单。\n"
           "  --id 1 --timeout 1 --dry-run\n"
           "  Windows：--channel 0x51 --bitrate 1000000 [--dll 路径]\n"
           "  Linux：  --interface can0（波特率使用 ip link 配置）\n"
           "脚本命令：\n"
           "  move-mm N / move-raw N：毫米位移 / 原始位置控制\n"
           "    可选参数：--speed " +
           std::to_string(kSpeed) + " --current " + std::to_string(kCurrent) +
           " --mode psc|ps\n"
           "  read：读取状态；watch --count " +
           std::to_string(kCount) + " --interval " + kIntervalText +
           "：周期查询\n"
           "  pwm N：恒 PWM 控制（-1000～1000）；pwm-zero：PWM 归零\n"
           "  clear：清故障；sn：读取 SN；version：读取版本\n"
           "  shell：交互菜单；help：帮助；quit：退出\n"
           "速度单位为 0.001 行程/s，电流单位为 mA，超时时间单位为秒。\n"
           "psc：位置速度电流控制（默认）；ps：位置速度控制。\n"
           "PWM 为整数，-1000～1000 对应 -100%～100% 占空比。\n"
           "连接参数写在命令前。--dry-run 只预览报文，不连接硬件。\n"
           "测试站命令：\n"
           "  scan --from " +
           std::to_string(kScanFrom) + " --to " + std::to_string(kScanTo) +
           "：扫描总线，列出应答的设备及其状态\n"
           "  move-mm N / move-raw N 可选参数：--wait 0 --tolerance " +
           kToleranceText + " --settle " + kSettleText +
           "\n"
           "    --wait 秒：等待到达目标位置（0 表示不等待）；--tolerance：到位误差（mm）；--settle：稳定时间（秒）\n"
           "  sleep 秒：等待（0.001～3600 秒）\n"
           "  run 文件：先检查脚本的每一行，再逐行执行；run -：从标准输入读取脚本\n"
           "    脚本每行一条命令，# 开头为注释；遇到第一个错误即停止。\n"
           "  --version：显示程序版本\n"
           "退出状态：0 成功；1 失败；130 被 Ctrl+C 中断。\n"
           "记录：\n"
           "  --trace 文件：连接参数，收发的每一帧写入报文记录：.trc 为 PCAN TRC，.asc 为 Vector ASC，其他追加到 candump 日志\n"
           "  watch 和带 --wait 的移动命令可选参数：--csv 文件 --plot 文件\n"
           "    --csv：每个状态采样一行 CSV；--plot：结束时保存位移、速度、电流曲线（HTML）\n"
           "检查（只用在脚本中）：\n"
           "  expect 名称 下限 上限 / expect 名称 = 值 / expect 名称 ~ 模式\n"
           "    检查前面最近一条测量该项的命令测得的值；- 表示不限；含空格的值写在双引号中\n"
           "结果记录（连接参数，用于命令和脚本）：\n"
           "  --result 文件：运行结果的 JSON 记录；--junit 文件：JUnit XML；--station 名称：测试站名称\n"
           "    文件名中 {sn} 为开始时读取的设备 SN，{utc} 为开始时间（UTC）\n";
}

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
// Execution

// The connection options, which every command of the run shares.
struct Connection {
    int id = 1;
    int timeout_ms = 1000;
    int channel = 0x51;
    int bitrate = 1000000;
    std::string dll_path;
    std::string interface_name = "can0";
    bool interface_given = false;
    std::optional<std::string> trace_path;
    bool dry_run = false;
    std::optional<std::string> result_path;  // --result: the JSON record of the run
    std::optional<std::string> junit_path;   // --junit: the same as JUnit XML
    std::optional<std::string> station;      // --station: the name in both; the host name by default
};

CommandContext context_of(Servo& servo, bool dry_run) {
    return {servo, dry_run, interrupt_requested};
}

Measurements execute(Servo& servo, const Command& command, const Connection& connection,
                     const recording::PlotUnit& unit = {});

ScriptActions script_actions(Servo& servo, const Connection& connection, StepObserver* observer = nullptr,
                             const recording::PlotUnit& unit = {}) {
    return {[&servo, &connection, unit](const Command& command) { return execute(servo, command, connection, unit); },
            [] {
                std::cout << usage_text();
                flush_output();
            },
            interrupt_requested, connection.dry_run, observer};
}

// Runs one command; returns what it measured (measurement.h). unit: what the
// run read of the unit, for its plots.
Measurements execute(Servo& servo, const Command& command, const Connection& connection,
                     const recording::PlotUnit& unit) {
    const bool dry_run = connection.dry_run;
    const std::string& name = command.name;
    const CommandContext context = context_of(servo, dry_run);
    Measurements measured;
    if (name == "move-mm" || name == "move-raw") {
        Recorders recorders(command.csv_path, command.plot_path);  // before the move goes out
        recorders.set_target(qxd7::raw_to_mm(command.position), command.tolerance);
        recorders.set_unit(unit);
        run_recorded(recorders, interrupt_requested, [&] { measured = move_command(context, command, recorders); });
    } else if (name == "pwm" || name == "pwm-zero") {
        int value = name == "pwm" ? command.pwm : 0;
        servo.set_pwm(value);
        if (value != 0) {
            std::cout << "恒 PWM 指令已发送：PWM=" << value << "，占空比=" << fixed(value / 10.0, 1) << "%\n";
        } else {
            std::cout << "PWM 归零指令已发送\n";
        }
        flush_output();
    } else if (name == "clear") {
        servo.clear_fault();
        std::cout << "清故障指令已发送\n";
        flush_output();
    } else if (name == "scan") {
        measured = scan_command(context, command);
    } else if (name == "sleep") {
        sleep_command(command.sleep_seconds, interrupt_requested);
    } else if (name == "run") {
        Script script = load_script(command.script_path);
        check_distinct_files(recording_files(connection.trace_path, script));
        run_script(script, script_actions(servo, connection));
    } else if (name == "watch") {
        // Also in a dry run: the files are made before the first frame, as a move's are.
        Recorders recorders(command.csv_path, command.plot_path);
        recorders.set_unit(unit);
        run_recorded(recorders, interrupt_requested, [&] { measured = watch_command(context, command, recorders); });
    } else if (name == "read" || name == "sn" || name == "version") {
        measured = read_command(context, name);
    }
    return measured;
}

// ---------------------------------------------------------------------------
// Prompts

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

void run_menu(Servo& servo, const Connection& connection) {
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
            check_distinct_files(recording_files(connection.trace_path, command));
            execute(servo, command, connection);
            if (interrupt_requested()) {
                std::cout << kStopped;
            }
        } catch (const CancelOperation&) {
            std::cout << "已取消，返回菜单。\n";
        } catch (const EndOfInput&) {
            break;
        } catch (const qxd7::Interrupted&) {
            clear_input_error();  // also after a script read from standard input (run -)
            std::cout << kStopped;
        } catch (const std::exception& error) {
            if (!std::cout) {
                break;  // the menu ends when its output fails
            }
            if (interrupt_requested()) {
                std::cout << kStopped;
            } else {
                std::cerr << "错误：" << error.what() << "\n";
            }
        }
        clear_interrupt();
    }
    std::cout << "已退出控制程序。\n";
}

// ---------------------------------------------------------------------------
// Entry

// The words as one line, as a record names a single command.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The last part of a path, after its last / or \\.
std::string file_name_of(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The transport a connection names, and how a frame trace calls it.
struct Transport {
    std::unique_ptr<qxd7::Bus> bus;
    std::string trace_name;
};

// The one place that chooses the transport, as the run's record names it.
RecordedTransport chosen_transport(const Connection& connection) {
    if (connection.dry_run) {
        return {"dryrun", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
#if defined(QXD7_HAS_SOCKET_CAN)
    // On Linux an adapter is a network interface; the PCAN-Basic library is
    // used only when named.
    if (connection.dll_path.empty()) {
        return {"socketcan", connection.interface_name, std::nullopt, std::nullopt, std::nullopt};
    }
#endif
    std::optional<std::string> library;
    if (!connection.dll_path.empty()) {
        library = connection.dll_path;
    }
    return {"pcan", std::nullopt, connection.channel, connection.bitrate, library};
}

Transport make_transport(const Connection& connection) {
    const std::string kind = chosen_transport(connection).kind;
    if (kind == "dryrun") {
        return {std::make_unique<qxd7::DryRunBus>(), "dryrun"};
    }
#if defined(QXD7_HAS_SOCKET_CAN)
    if (kind == "socketcan") {
        try {
            return {std::make_unique<qxd7::SocketCanBus>(connection.interface_name), connection.interface_name};
        } catch (const qxd7::InterfaceNotFound& error) {
            if (connection.interface_given) {
                throw;
            }
            // A first start with no arguments: say what to do instead.
            throw std::runtime_error(std::string(error.what()) +
                                     "；请用 --interface 指定 CAN 接口，或用 --dry-run 预览报文，或用 --dll 指定 PCAN-Basic 库");
        }
    }
#endif
    return {std::make_unique<qxd7::PcanBus>(connection.channel, connection.bitrate, connection.dll_path),
            qxd7::pcan_trace_name(connection.channel)};
}

// The files that the connection options name: --trace, --result, --junit.
std::vector<RecordingFile> connection_files(const Connection& connection) {
    std::vector<RecordingFile> files;
    const std::pair<const char*, const std::optional<std::string>*> options[] = {
        {"--trace", &connection.trace_path}, {"--result", &connection.result_path}, {"--junit", &connection.junit_path}};
    for (const auto& [option, path] : options) {
        if (*path) {
            files.push_back({option, **path});
        }
    }
    return files;
}

// The command words of the run, after the connection options: the command,
// the script, or the menu. Returns the exit status.
int run_words(const std::vector<std::string>& words, const Connection& connection, RunRecord& record) {
    record.plan_command(joined(words));
    Command command;
    try {
        command = parse_command(words);
    } catch (const std::invalid_argument& error) {
        record.refuse_line(1, error.what());
        throw;
    }
    if (command.name == "help" || command.name == "quit" || command.name == "exit") {
        record.step_started(0, command);
        if (command.name == "help") {
            std::cout << usage_text();
            flush_output();
        }
        record.step_ended(false);
        return 0;
    }

    std::optional<Script> script;
    if (command.name == "run") {
        // Every line is checked before the adapter is touched.
        record.script_path = command.script_path;
        std::string text = read_script(command.script_path);
        record.script_sha256 = qxd7::sha256_hex(text);
        record.plan(script_lines(text));
        try {
            script = parse_script(text);
        } catch (const ScriptLineRefused& refused) {
            record.refuse_line(refused.line, refused.what());
            throw;
        }
    }
    std::vector<RecordingFile> files = script ? recording_files(connection.trace_path, *script)
                                              : recording_files(connection.trace_path, command);
    for (const RecordingFile& file : connection_files(connection)) {
        if (file.option != "--trace") {
            files.push_back(file);
        }
    }
    check_distinct_files(files);

    // The trace file is opened before the transport, so that a path that
    // cannot be written fails before anything reaches the bus.
    std::optional<qxd7::TraceFile> trace_file;
    if (connection.trace_path) {
        trace_file.emplace(*connection.trace_path);
        record.add_file("trace", *connection.trace_path);
    }
    Transport transport = make_transport(connection);
    std::unique_ptr<qxd7::Bus> traced;
    qxd7::Bus* bus = transport.bus.get();
    if (trace_file) {
        traced = std::make_unique<qxd7::TraceBus>(*bus, *trace_file, transport.trace_name);
        bus = traced.get();
    }
    Servo servo(*bus, connection.id, connection.timeout_ms);
    if (command.name == "shell") {
        std::cout << "QX-D7 微型伺服驱动器 | 设备 ID：" << connection.id << " | 行程：0～30 mm\n"
                  << "默认模式：位置速度电流控制\n";
        if (connection.dry_run) {
            std::cout << "当前为报文预览模式，未连接硬件。\n";
        }
        run_menu(servo, connection);
        return interrupt_requested() ? 130 : 0;  // taken before the transport goes
    }
    if ((connection.result_path || connection.junit_path) && !connection.dry_run) {
        // Every record names its unit.
        const CommandContext context = context_of(servo, false);
        record.unit_sn = read_command(context, "sn").at(0).text;
        record.unit_version = read_command(context, "version").at(0).text;
    }
    const recording::PlotUnit unit{record.unit_sn, record.unit_version};
    if (script) {
        run_script(*script, script_actions(servo, connection, &record, unit));
    } else {
        record.step_started(0, command);
        record.step_measured(execute(servo, command, connection, unit));
        record.step_ended(interrupt_requested());
    }
    return interrupt_requested() ? 130 : 0;  // taken before the transport goes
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
            std::cout << usage_text();
            flush_output();
            return 0;
        }
        if (word == "--version") {
            std::cout << "qxd7_demo " QXD7_VERSION "\n";
            flush_output();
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
            connection.interface_given = true;
        } else if (word == "--dll") {
            connection.dll_path = value;
        } else if (word == "--trace") {
            connection.trace_path = value;
        } else if (word == "--result") {
            connection.result_path = value;
        } else if (word == "--junit") {
            connection.junit_path = value;
        } else if (word == "--station") {
            connection.station = value;
        } else if (word == "--timeout") {
            double seconds = parse_double(value);
            if (seconds < 0.001 || seconds > 3600) {
                throw std::invalid_argument("超时时间必须为 0.001～3600 秒");
            }
            connection.timeout_ms = static_cast<int>(std::lround(seconds * 1000));
        } else {
            throw std::invalid_argument("未知参数：" + word);
        }
        i += 2;
    }
    qxd7::checked(connection.id, 1, 127, "ID");

    const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    const bool recorded = connection.result_path || connection.junit_path;
    if (recorded && (words.empty() || words[0] == "shell")) {
        throw std::invalid_argument("--result 和 --junit 只用于命令和脚本");
    }
    RunRecord record;
    record.station = connection.station ? *connection.station : console::host_name();
    record.transport = chosen_transport(connection);
    record.unit_id = connection.id;
    std::optional<ResultFiles> result_files;
    if (recorded) {
        // Two of these in one file would be written over each other at the end.
        check_distinct_files(connection_files(connection));
        result_files.emplace(connection.result_path, connection.junit_path);
    }
    const bool is_script = !words.empty() && words[0] == "run";
    const std::string suite = is_script && words.size() > 1 ? file_name_of(words[1]) : joined(words);
    return run_and_record(record, result_files ? &*result_files : nullptr, suite,
                          [&] { return run_words(words, connection, record); });
}

int run_program(const std::vector<std::string>& args) {
    console::use_utf8();
    try {
        console::install_interrupt_handler(on_interrupt);
        return run(args);
    } catch (const qxd7::Interrupted&) {
        return 130;  // as any command that Ctrl+C ends: no error line, and nothing more is sent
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
