#include "commands/script_run.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "cli/interrupt.h"
#include "cli/output.h"
#include "support/file_error.h"
#include "support/text_file.h"
#include "qxd7/unit_fault.h"
#include "cli/words.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string read_script(const std::string& path) {
    std::string text;
    char buffer[4096];
    bool failed = false;
    if (path == "-") {
        // Through std::cin, which on Windows reads the console as UTF-8.
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
        }
        failed = std::cin.bad() || std::ferror(stdin);
    } else {
        std::unique_ptr<std::FILE, FileCloser> file(qxd7::text_file::open_for_reading(path));
        for (std::size_t got; file && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
            text.append(buffer, got);
        }
        failed = !file || std::ferror(file.get());  // a directory, for one
    }
    // Ctrl+C while the script is still read (typed in, from a slow pipe) ends
    // the command: on POSIX it breaks the read off (EINTR), on Windows it ends
    // a console read as if the input had ended there.
    if (interrupt_requested()) {
        throw qxd7::Interrupted{};
    }
    if (failed) {
        throw qxd7::FileError("无法打开脚本文件：" + path);
    }
    return text;
}

namespace {

// A line that sets the drive going or changes what it does: what was
// measured of its state before no longer holds.
bool commands_the_drive(const Command& command) {
    for (const char* word : {"move-mm", "move-raw", "pwm", "pwm-zero", "clear"}) {
        if (command.name == word) {
            return true;
        }
    }
    return false;
}

std::string line_prefix(int number) {
    return "第 " + std::to_string(number) + " 行：";
}

// Runs an expect line against the last values.
void check(const Expectation& expectation, const std::map<std::string, Measurement>& last, bool preview,
           StepObserver* observer) {
    auto found = last.find(expectation.name);
    if (found == last.end()) {
        if (!preview) {
            throw std::runtime_error("没有 " + expectation.name + " 的测量值");
        }
        std::cout << "报文预览：无测量值，未检查 " << expectation.name << "\n";
        flush_output();
        return;
    }
    const bool held = holds(expectation, found->second);
    if (observer != nullptr) {
        observer->step_checked(found->second, expectation, held);
    }
    if (!held) {
        throw CheckFailed("检查未通过：" + check_text(expectation, found->second));
    }
    std::cout << "检查通过：" << check_text(expectation, found->second) << "\n";
    flush_output();
}

}  // namespace

ScriptLineRefused::ScriptLineRefused(int line_, const std::string& message)
    : std::invalid_argument(line_prefix(line_) + message), line(line_) {}

std::vector<ScriptLineText> script_lines(const std::string& bytes) {
    std::string text = bytes;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    std::vector<ScriptLineText> lines;
    int number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line[0] != '#') {
            lines.push_back({number, line});
        }
    }
    return lines;
}

namespace {

// What a line's text reads to, before it is checked against the lines above it.
struct ReadLine {
    std::shared_ptr<const Command> command;
    std::shared_ptr<const Expectation> expectation;
};

ReadLine read_line(const std::string& text) {
    std::vector<std::string> words = split_words(text);
    if (words[0] == "shell" || words[0] == "run") {
        throw std::invalid_argument("脚本中不能使用命令：" + words[0]);
    }
    if (words[0] == "expect") {
        auto expectation = std::make_shared<const Expectation>(parse_expectation(text));
        Command command;
        command.name = "expect";
        return {std::make_shared<const Command>(command), std::move(expectation)};
    }
    return {std::make_shared<const Command>(parse_command(words)), nullptr};
}

}  // namespace

Script parse_script(const std::string& text) {
    const std::vector<ScriptLineText> lines = script_lines(text);
    Script script;
    script.reserve(lines.size());
    std::set<std::string> measured;  // by the lines so far
    // Per value of the drive's state measured so far, the last line that
    // commanded the drive after it was measured.
    std::map<std::string, int> commanded_after;
    std::map<std::string, ReadLine> read_before;  // per text of the lines so far
    for (const ScriptLineText& line : lines) {
        try {
            auto known = read_before.find(line.text);
            if (known == read_before.end()) {
                known = read_before.emplace(line.text, read_line(line.text)).first;
            }
            const ReadLine& read = known->second;
            if (read.expectation) {
                const std::string& name = read.expectation->name;
                if (measured.count(name) == 0) {
                    throw std::invalid_argument("前面没有测量 " + name + " 的命令");
                }
                auto stale = commanded_after.find(name);
                if (stale != commanded_after.end()) {
                    throw std::invalid_argument("第 " + std::to_string(stale->second) + " 行之后没有重新测量 " + name);
                }
            } else {
                if (commands_the_drive(*read.command)) {
                    for (const std::string& name : measured) {
                        if (is_drive_state_name(name)) {
                            commanded_after[name] = line.number;
                        }
                    }
                }
                // A move with --wait measures after its own command: its values are fresh.
                for (const std::string& name : measured_names(*read.command)) {
                    measured.insert(name);
                    commanded_after.erase(name);
                }
            }
            script.push_back({line.number, line.text, read.command, read.expectation});
        } catch (const std::exception& error) {
            throw ScriptLineRefused(line.number, error.what());
        }
    }
    return script;
}

Script load_script(const std::string& path) {
    return parse_script(read_script(path));
}

void run_script(const Script& script, const ScriptActions& actions) {
    // Per name, the value of the nearest line so far that measures it.
    std::map<std::string, Measurement> last;
    StepObserver* observer = actions.observer;
    for (std::size_t index = 0; index < script.size(); ++index) {
        const ScriptLine& line = script[index];
        if (actions.interrupted()) {
            return;
        }
        try {
            if (observer != nullptr) {
                observer->step_started(index, *line.command);
            }
            std::cout << "[" << line.number << "] " << line.text << "\n";
            flush_output();
            const std::string& name = line.command->name;
            const bool ends_run = name == "quit" || name == "exit";
            if (name == "help") {
                actions.print_usage();
            } else if (line.expectation) {
                check(*line.expectation, last, actions.preview, observer);
            } else if (!ends_run) {
                Measurements measured = actions.execute(*line.command);
                if (observer != nullptr) {
                    observer->step_measured(measured);
                }
                for (const std::string& measurable : measured_names(*line.command)) {
                    last.erase(measurable);  // a line that measured nothing leaves no older value standing
                }
                for (Measurement& value : measured) {
                    last[value.name] = std::move(value);
                }
            }
            if (observer != nullptr) {
                observer->step_ended(actions.interrupted());
            }
            if (ends_run) {
                return;
            }
        } catch (const qxd7::UnitFault& fault) {
            // The line's error stays nested, so that its kind still shows (error_code.h).
            std::throw_with_nested(qxd7::UnitFault(line_prefix(line.number) + fault.what()));
        } catch (const std::exception& error) {
            std::throw_with_nested(std::runtime_error(line_prefix(line.number) + error.what()));
        }
    }
}
