#pragma once

// run FILE / run -: a fixed sequence of commands in one process, refused as a
// whole when one line is wrong, stopped at the first line that fails.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/repeat_options.h"
#include "verdict/cycle_result.h"
#include "verdict/expect.h"
#include "verdict/measurement.h"
#include "verdict/step_observer.h"

struct RepeatBlock;

// One command line of a script. Lines of the same text share what was read
// of them, so that a long script costs little more than its text.
struct ScriptLine {
    int number = 0;    // line number in the file, from 1
    std::string text;  // the line without its leading and trailing blanks
    std::shared_ptr<const Command> command;  // name "expect" for an expect line, "repeat" for a block
    std::shared_ptr<const Expectation> expectation;  // of an expect line
    std::shared_ptr<const RepeatBlock> block;        // of a repeat line: the block it begins
};

using Script = std::vector<ScriptLine>;

// A repeat line's block: the lines up to its end, run as one cycle again
// and again.
struct RepeatBlock {
    BlockPlan plan;  // the options, the lines and the values of a cycle
    Script lines;
};

// The lines of a script that are neither empty nor comments, a UTF-8 byte
// order mark before the first one dropped.
std::vector<ScriptLineText> script_lines(const std::string& text);

// The refusal of a script line, as load_script throws it: what() is
// "第 N 行：" + the message.
class ScriptLineRefused : public std::invalid_argument {
public:
    ScriptLineRefused(int line, const std::string& message);
    int line;
};

// Reads the script at path ("-": standard input) and checks every line: each
// is trimmed; empty ones and those starting with "#" are skipped; the others
// are split at blanks and read by parse_command, as a line typed at the menu
// prompt; an expect line is read by parse_expectation (expect.h), and its
// name must be measured by an earlier line; a value of the drive's state
// (is_drive_state_name) must be measured again after the last line that
// commands the drive (a move, pwm, pwm-zero, clear) since it was measured. A
// UTF-8 byte order mark before the first line is dropped. A repeat line
// (cli/repeat_options.h) begins a block that ends at a line "end"; inside
// it an expect checks a value measured by a line before it in the block,
// and an expect after it the block's last value.
// Throws std::runtime_error "无法打开脚本文件：" + path (as given) when the file
// cannot be opened or read, and std::invalid_argument "第 N 行：" + the message
// for the first line that fails, "第 N 行：脚本中不能使用命令：" + the word for
// shell and run, or, for an expect line, "第 N 行：前面没有测量 NAME 的命令" or
// "第 N 行：第 M 行之后没有重新测量 NAME" (M the commanding line); for a block
// "第 N 行：repeat 不能嵌套", "第 N 行：end 前面没有 repeat", "第 N 行：repeat 没有对应的
// end" (N the repeat line), "第 N 行：重复块中没有命令", "第 N 行：重复块中的命令不能使用
// --csv 或 --plot" and "第 N 行：重复块中不能使用命令：" + quit or exit.
// Throws qxd7::Interrupted when Ctrl+C came while the script was read.
Script load_script(const std::string& path);

// The two halves of load_script: the bytes of the script, and the script
// read from them.
std::string read_script(const std::string& path);
Script parse_script(const std::string& text);

// What running a script needs from its caller.
struct ScriptActions {
    // Runs one command; observer learns the figures of one that fails part way.
    std::function<Measurements(const Command&, StepObserver*)> execute;
    std::function<void()> print_usage;                    // help
    std::function<bool()> interrupted;                    // Ctrl+C was pressed
    bool preview = false;  // a dry run: nothing is measured, so expect checks nothing
    StepObserver* observer = nullptr;
    CycleObserver* cycle_observer = nullptr;  // told of the cycles of each block
    // The recordings of a block (its --cycles and --plot), made when it
    // starts; may be empty or give nothing.
    std::function<std::unique_ptr<CycleObserver>(const BlockPlan&)> block_recorders;
    bool terminal = false;  // standard output takes a line rewritten in place
};

// Runs the lines in order, each after "[N] " + its text (flushed): help
// prints the usage, quit and exit end the run, expect checks the value of
// its name that the nearest line before it measured, every other command
// goes to execute. A check that holds prints "检查通过：" + check_text; one
// that does not throws CheckFailed "检查未通过：" + check_text. In a
// preview, expect prints "报文预览：无测量值，未检查 NAME". Returns after the last
// line, at quit or exit, or, when interrupted() is true before a line,
// without running it. The first line that throws ends the run:
// std::runtime_error "第 N 行：" + its message, a qxd7::UnitFault when the
// line threw one, with the line's own error nested in it. A repeat line runs
// its block (repeat_run.h).
void run_script(const Script& script, const ScriptActions& actions);

// Inside a handler of a line's error: that error as the script reports it,
// "第 N 行：" + its message, the line's own error nested in it (a
// qxd7::UnitFault stays one).
std::exception_ptr line_error(int number);

// Runs an expect line against the last value of its name, or, in a preview,
// prints that there is none. Throws std::runtime_error "没有 NAME 的测量值"
// when there is none, CheckFailed when the check does not hold; prints
// "检查通过：" + check_text when it holds. Tells observer (may be null).
void check_expectation(const Expectation& expectation, const Measurement* last, bool preview,
                       StepObserver* observer);
