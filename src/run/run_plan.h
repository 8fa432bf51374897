#pragma once

// The preparation of a run: everything the run will touch, read from the
// command words and the connection options and checked as a whole before any
// file is opened or any frame is sent.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/script_run.h"
#include "recording/recording_files.h"
#include "run/connection.h"
#include "verdict/run_record.h"

struct RunPlan {
    Command command;              // of the words: a command, run, shell, help, …
    std::optional<Script> script;  // run FILE: every line checked
    // Every file the run records to, with its option: --trace, the --csv and
    // --plot of the command or of each script line in order (a block's --cycles
    // and --plot at its repeat line), --result, --junit.
    std::vector<RecordingFile> files;
    // Why the words or a script line were refused: the run records the
    // refusal and fails with it.
    std::exception_ptr refusal;
};

// A record of a run on connection, before its plan: the host and the
// station, who ran it on which part and lot, the transport, the unit's ID.
RunRecord record_of_run(const Connection& connection);

// Reads the words (and, for run FILE, the script) and plans record's steps;
// a refusal is kept in the plan, its line marked in the record. Throws
// std::invalid_argument "同一个文件不能用于两种记录：" + path when two files
// of the run are one (check_distinct_files), and the file's message when
// the folder of a path with placeholders cannot be written
// (check_record_folders): then nothing is written.
RunPlan prepare_run(const std::vector<std::string>& words, const Connection& connection, RunRecord& record);

// The recording files of one command or of a script, the connection's
// --trace first, then --result and --junit after them.
std::vector<RecordingFile> recording_files(const Connection& connection, const Command& command);
std::vector<RecordingFile> recording_files(const Connection& connection, const Script& script);

// The words as one line, as a record names a single command.
std::string joined(const std::vector<std::string>& words);

// The name of the JUnit testsuite of a run: for run FILE the script's file
// name (after its last / or \), else the words as one line.
std::string suite_name(const std::vector<std::string>& words);
