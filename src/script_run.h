#pragma once

// run FILE / run -: a fixed sequence of commands in one process, refused as a
// whole when one line is wrong, stopped at the first line that fails.
#include <functional>
#include <string>
#include <vector>

#include "command.h"

// One command line of a script.
struct ScriptLine {
    int number = 0;    // line number in the file, from 1
    std::string text;  // the line without its leading and trailing blanks
    Command command;
};

using Script = std::vector<ScriptLine>;

// Reads the script at path ("-": standard input) and checks every line: each
// is trimmed; empty ones and those starting with "#" are skipped; the others
// are split at blanks and read by parse_command, as a line typed at the menu
// prompt. A UTF-8 byte order mark before the first line is dropped.
// Throws std::runtime_error "无法打开脚本文件：" + path (as given) when the file
// cannot be opened or read, and std::invalid_argument "第 N 行：" + the message
// for the first line that fails, or "第 N 行：脚本中不能使用命令：" + the word for
// shell and run. Throws qxd7::Interrupted when Ctrl+C came while the script
// was read.
Script load_script(const std::string& path);

// What running a script needs from its caller.
struct ScriptActions {
    std::function<void(const Command&)> execute;  // runs one command
    std::function<void()> print_usage;            // help
    std::function<bool()> interrupted;            // Ctrl+C was pressed
};

// Runs the lines in order, each after "[N] " + its text (flushed): help
// prints the usage, quit and exit end the run, every other command goes to
// execute. Returns after the last line, at quit or exit, or, when interrupted()
// is true before a line, without running it. The first line that throws ends
// the run: std::runtime_error "第 N 行：" + its message.
void run_script(const Script& script, const ScriptActions& actions);
