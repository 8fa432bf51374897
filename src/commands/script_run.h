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
#include "verdict/expect.h"
#include "verdict/measurement.h"
#include "verdict/step_observer.h"

// One command line of a script. Lines of the same text share what was read
// of them, so that a long script costs little more than its text.
struct ScriptLine {
    int number = 0;    // line number in the file, from 1
    std::string text;  // the line without its leading and trailing blanks
    std::shared_ptr<const Command> command;  // name "expect" for an expect line
    std::shared_ptr<const Expectation> expectation;  // of an expect line
};

using Script = std::vector<ScriptLine>;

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
// UTF-8 byte order mark before the first line is dropped.
// Throws std::runtime_error "无法打开脚本文件：" + path (as given) when the file
// cannot be opened or read, and std::invalid_argument "第 N 行：" + the message
// for the first line that fails, "第 N 行：脚本中不能使用命令：" + the word for
// shell and run, or, for an expect line, "第 N 行：前面没有测量 NAME 的命令" or
// "第 N 行：第 M 行之后没有重新测量 NAME" (M the commanding line).
// Throws qxd7::Interrupted when Ctrl+C came while the script was read.
Script load_script(const std::string& path);

// The two halves of load_script: the bytes of the script, and the script
// read from them.
std::string read_script(const std::string& path);
Script parse_script(const std::string& text);

// What running a script needs from its caller.
struct ScriptActions {
    std::function<Measurements(const Command&)> execute;  // runs one command
    std::function<void()> print_usage;                    // help
    std::function<bool()> interrupted;                    // Ctrl+C was pressed
    bool preview = false;  // a dry run: nothing is measured, so expect checks nothing
    StepObserver* observer = nullptr;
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
// line threw one, with the line's own error nested in it.
void run_script(const Script& script, const ScriptActions& actions);
