// qxd7_demo: console front end for one QX-D7 micro servo drive.

#include <cmath>
#include <cstddef>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/number_parse.h"
#include "cli/output.h"
#include "cli/usage.h"
#include "menu/menu.h"
#include "qxd7/checked.h"
#include "report/report_command.h"
#include "run/connection.h"
#include "run/execute.h"
#include "run/run_plan.h"
#include "run/transport_choice.h"
#include "station/units_command.h"
#include "verdict/result_files.h"
#include "verdict/run_record.h"

namespace {

// The words after the connection options, as the plan read them: a refusal,
// help, quit or exit at once, the menu, or the command or script on the bus.
// Returns the exit status.
int run_words(const RunPlan& plan, const Connection& connection, RunRecord& record) {
    if (plan.refusal) {
        std::rethrow_exception(plan.refusal);
    }
    const std::string& name = plan.command.name;
    if (name == "help" || name == "quit" || name == "exit") {
        record.step_started(1, plan.command);
        if (name == "help") {
            std::cout << usage_text();
            flush_output();
        }
        record.step_ended(false);
        return 0;
    }
    OpenedBus bus(connection, record);
    if (name == "shell") {
        return run_menu(bus.servo(), connection);
    }
    return run_planned(plan, bus.servo(), connection, record);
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
            connection.trace_path = file_name(word, value);
        } else if (word == "--result") {
            connection.result_path = file_name(word, value);
        } else if (word == "--junit") {
            connection.junit_path = file_name(word, value);
        } else if (word == "--station") {
            connection.station = value;
        } else if (word == "--operator") {
            connection.operator_name = value;
        } else if (word == "--part") {
            connection.part = value;
        } else if (word == "--lot") {
            connection.lot = value;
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
    if (!words.empty() && words[0] == "report") {
        return run_report(parse_report(words));  // reads files only: no bus, no record of its own
    }
    if (!words.empty() && words[0] == "units") {
        return run_units(parse_units(words), connection);  // a record per unit, made by the loop
    }
    const bool recorded = connection.recorded();
    if (recorded && (words.empty() || words[0] == "shell")) {
        throw std::invalid_argument("--result 和 --junit 只用于命令和脚本");
    }
    RunRecord record = record_of_run(connection);
    record.written = recorded;
    const RunPlan plan = prepare_run(words, connection, record);
    std::optional<ResultFiles> result_files;
    if (recorded) {
        result_files.emplace(connection.result_path, connection.junit_path);
    }
    return run_and_record(record, result_files ? &*result_files : nullptr, suite_name(words),
                          [&] { return run_words(plan, connection, record); });
}

int run_program(const std::vector<std::string>& args) {
    console::use_utf8();
    try {
        console::install_interrupt_handler(on_interrupt);
        return run(args);
    } catch (const qxd7::Interrupted&) {
        return stop_exit_status();  // as any command that a stop ends: no error line, and nothing more is sent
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
