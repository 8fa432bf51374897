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
#include "cli/repeat_options.h"
#include "commands/repeat_run.h"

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

// What the lines so far measured, for the expect lines after them.
class MeasuredSoFar {
public:
    // Throws std::invalid_argument when no line so far measured the name, or
    // a line commanded the drive since a value of its state was measured.
    void check(const Expectation& expectation) const {
        const std::string& name = expectation.name;
        if (measured_.count(name) == 0) {
            throw std::invalid_argument("前面没有测量 " + name + " 的命令");
        }
        auto stale = commanded_after_.find(name);
        if (stale != commanded_after_.end()) {
            throw std::invalid_argument("第 " + std::to_string(stale->second) + " 行之后没有重新测量 " + name);
        }
    }

    // A line other than an expect.
    void note(const Command& command, int line) {
        if (commands_the_drive(command)) {
            for (const std::string& name : measured_) {
                if (is_drive_state_name(name)) {
                    commanded_after_[name] = line;
                }
            }
        }
        // A move with --wait measures after its own command: its values are fresh.
        for (const std::string& name : measured_names(command)) {
            measured_.insert(name);
            commanded_after_.erase(name);
        }
    }

private:
    std::set<std::string> measured_;
    // Per value of the drive's state measured so far, the last line that
    // commanded the drive after it was measured.
    std::map<std::string, int> commanded_after_;
};

// The values of a block's cycle: per line in order the names it measures,
// or the value its expect checks.
void plan_cycle(RepeatBlock& block) {
    BlockPlan& plan = block.plan;
    for (const ScriptLine& line : block.lines) {
        plan.lines.push_back(line.number);
        if (line.expectation) {
            CycleValueSlot slot;
            slot.line = line.number;
            slot.name = line.expectation->name;
            slot.check = *line.expectation;
            // The nearest line before it that measures the name: the pre-check found one.
            for (std::size_t i = plan.slots.size(); i-- > 0;) {
                if (!plan.slots[i].check && plan.slots[i].name == slot.name) {
                    slot.measured_by = plan.slots[i].line;
                    slot.measured_slot = i;
                    break;
                }
            }
            plan.slots.push_back(std::move(slot));
            continue;
        }
        for (const std::string& name : measured_names(*line.command)) {
            CycleValueSlot slot;
            slot.line = line.number;
            slot.name = name;
            slot.measured_by = line.number;
            slot.measured_slot = plan.slots.size();
            plan.slots.push_back(std::move(slot));
        }
    }
}

void refuse_in_block(const Command& command) {
    if (command.csv_path || command.plot_path) {
        throw std::invalid_argument("重复块中的命令不能使用 --csv 或 --plot");
    }
    if (command.name == "quit" || command.name == "exit") {
        throw std::invalid_argument("重复块中不能使用命令：" + command.name);
    }
}

}  // namespace

Script parse_script(const std::string& text) {
    const std::vector<ScriptLineText> lines = script_lines(text);
    Script script;
    script.reserve(lines.size());
    MeasuredSoFar outside;  // by the lines so far, those of blocks included
    std::optional<MeasuredSoFar> inside;  // by the lines so far of the open block
    std::shared_ptr<RepeatBlock> block;   // open, while its lines are read
    std::map<std::string, ReadLine> read_before;  // per text of the lines so far
    for (const ScriptLineText& line : lines) {
        try {
            if (ends_block(line.text)) {
                if (!block) {
                    throw std::invalid_argument("end 前面没有 repeat");
                }
                if (line.text != "end") {
                    throw std::invalid_argument("end 后面不能有其他内容");
                }
                if (block->lines.empty()) {
                    throw std::invalid_argument("重复块中没有命令");
                }
                plan_cycle(*block);
                script.back().block = std::move(block);
                block.reset();
                inside.reset();
                continue;
            }
            const std::vector<std::string> words = split_words(line.text);
            if (words[0] == "repeat") {
                if (block) {
                    throw std::invalid_argument("repeat 不能嵌套");
                }
                block = std::make_shared<RepeatBlock>();
                block->plan.line = line.number;
                block->plan.text = line.text;
                block->plan.options = parse_repeat_options(words);
                Command command;
                command.name = "repeat";
                script.push_back({line.number, line.text, std::make_shared<const Command>(command), nullptr, nullptr});
                inside.emplace();
                continue;
            }
            auto known = read_before.find(line.text);
            if (known == read_before.end()) {
                known = read_before.emplace(line.text, read_line(line.text)).first;
            }
            const ReadLine& read = known->second;
            if (block) {
                refuse_in_block(*read.command);
            }
            if (read.expectation) {
                (inside ? *inside : outside).check(*read.expectation);
            } else {
                outside.note(*read.command, line.number);
                if (inside) {
                    inside->note(*read.command, line.number);
                }
            }
            (block ? block->lines : script).push_back({line.number, line.text, read.command, read.expectation, nullptr});
        } catch (const std::exception& error) {
            throw ScriptLineRefused(line.number, error.what());
        }
    }
    if (block) {
        throw ScriptLineRefused(block->plan.line, "repeat 没有对应的 end");
    }
    return script;
}

Script load_script(const std::string& path) {
    return parse_script(read_script(path));
}

void check_expectation(const Expectation& expectation, const Measurement* last, bool preview,
                       StepObserver* observer) {
    if (last == nullptr) {
        if (!preview) {
            throw std::runtime_error("没有 " + expectation.name + " 的测量值");
        }
        std::cout << "报文预览：无测量值，未检查 " << expectation.name << "\n";
        flush_output();
        return;
    }
    const bool held = holds(expectation, *last);
    if (observer != nullptr) {
        observer->step_checked(*last, expectation, held);
    }
    if (!held) {
        throw CheckFailed("检查未通过：" + check_text(expectation, *last));
    }
    std::cout << "检查通过：" << check_text(expectation, *last) << "\n";
    flush_output();
}

std::exception_ptr line_error(int number) {
    // The line's error stays nested, so that its kind still shows (error_code.h).
    try {
        throw;
    } catch (const qxd7::UnitFault& fault) {
        try {
            std::throw_with_nested(qxd7::UnitFault(line_prefix(number) + fault.what()));
        } catch (...) {
            return std::current_exception();
        }
    } catch (const std::exception& error) {
        try {
            std::throw_with_nested(std::runtime_error(line_prefix(number) + error.what()));
        } catch (...) {
            return std::current_exception();
        }
    }
}

void run_script(const Script& script, const ScriptActions& actions) {
    // Per name, the value of the nearest line so far that measures it.
    std::map<std::string, Measurement> last;
    StepObserver* observer = actions.observer;
    for (const ScriptLine& line : script) {
        if (actions.interrupted()) {
            return;
        }
        if (observer != nullptr) {
            observer->step_started(line.number, *line.command);
        }
        if (line.block) {
            run_block(line, actions, last);  // its errors name the block's own lines
            if (observer != nullptr) {
                observer->step_ended(actions.interrupted());
            }
            continue;
        }
        try {
            std::cout << "[" << line.number << "] " << line.text << "\n";
            flush_output();
            const std::string& name = line.command->name;
            const bool ends_run = name == "quit" || name == "exit";
            if (name == "help") {
                actions.print_usage();
            } else if (line.expectation) {
                auto found = last.find(line.expectation->name);
                check_expectation(*line.expectation, found == last.end() ? nullptr : &found->second, actions.preview,
                                  observer);
            } else if (!ends_run) {
                Measurements measured = actions.execute(*line.command, observer);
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
        } catch (const std::exception&) {
            std::rethrow_exception(line_error(line.number));
        }
    }
}
