/*
 * Turns the typed words into a RunPlan before anything is run, filling the record along the way.
 * prepare_run parses the command and, for run, its script; a refusal is kept in the plan instead
 * of being thrown. The files to be written are then collected from the connection and the command
 * or script, and checked together. Each file is listed with its option name.
 */
#include "run/run_plan.h"

#include "cli/console.h"
#include "run/transport_choice.h"

#include "support/sha256.h"

namespace {

void add_command_files(std::vector<RecordingFile>& files, const Command& command) {
    if (command.csv_path) {
        files.push_back({"--csv", *command.csv_path});
    }
    if (command.plot_path) {
        files.push_back({"--plot", *command.plot_path});
    }
}

// A block's --cycles and --plot.
void add_block_files(std::vector<RecordingFile>& files, const RepeatOptions& options) {
    if (options.cycles_path) {
        files.push_back({"--cycles", *options.cycles_path});
    }
    if (options.plot_path) {
        files.push_back({"--plot", *options.plot_path});
    }
}

// The connection's --trace, the files of the command or the script, then --result and --junit.
std::vector<RecordingFile> with_connection_files(const Connection& connection, const std::vector<RecordingFile>& own) {
    std::vector<RecordingFile> files;
    if (connection.trace_path) {
        files.push_back({"--trace", *connection.trace_path});
    }
    files.insert(files.end(), own.begin(), own.end());
    if (connection.result_path) {
        files.push_back({"--result", *connection.result_path});
    }
    if (connection.junit_path) {
        files.push_back({"--junit", *connection.junit_path});
    }
    return files;
}

}  // namespace

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        // The space goes in front of a word only once there is text, so none leads or trails.
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::string suite_name(const std::vector<std::string>& words) {
    // Cuts at the last slash of either kind: "run" with "tests/end.txt" gives "end.txt". Other
    // commands keep their full text.
    if (words.size() > 1 && words[0] == "run") {
        const std::string& path = words[1];
        return path.substr(path.find_last_of("/\\") + 1);  // npos + 1: the whole path
    }
    return joined(words);
}

std::vector<RecordingFile> recording_files(const Connection& connection, const Command& command) {
    std::vector<RecordingFile> own;
    add_command_files(own, command);
    return with_connection_files(connection, own);
}

std::vector<RecordingFile> recording_files(const Connection& connection, const Script& script) {
    std::vector<RecordingFile> own;
    for (const ScriptLine& line : script) {
        // Every script line must hold a command here, block lines included, as the pointer is
        // followed unchecked.
        add_command_files(own, *line.command);
        if (line.block) {
            add_block_files(own, line.block->plan.options);  // its lines have none (the pre-check)
        }
    }
    return with_connection_files(connection, own);
}

RunRecord record_of_run(const Connection& connection) {
    RunRecord record;
    record.host_name = console::host_name();
    record.station = connection.station ? *connection.station : record.host_name;
    record.operator_name = connection.operator_name;
    record.part = connection.part;
    record.lot = connection.lot;
    record.transport = chosen_transport(connection);
    record.unit_id = connection.id;
    return record;
}

RunPlan prepare_run(const std::vector<std::string>& words, const Connection& connection, RunRecord& record) {
    RunPlan plan;
    // Noted before parsing, so a refused command still stands in the record.
    record.plan_command(joined(words));
    try {
        try {
            plan.command = parse_command(words);
        } catch (const std::invalid_argument& error) {
            record.refuse_line(1, error.what());
            throw;
        }
        if (plan.command.name == "run") {
            record.script_path = plan.command.script_path;
            const std::string text = read_script(plan.command.script_path);
            if (record.written) {
                // Hashes the very text that is parsed below, so the digest belongs to the script
                // that runs.
                record.script_sha256 = qxd7::sha256_hex(text);
            }
            record.plan(script_lines(text));
            try {
                plan.script = parse_script(text);
            } catch (const ScriptLineRefused& refused) {
                record.refuse_line(refused.line, refused.what());
                throw;
            }
        }
    } catch (...) {
        // Callers must look at refusal before running the plan, since this function returns
        // normally.
        plan.refusal = std::current_exception();
    }
    // Runs after a refusal too. A refused script leaves plan.script empty, so the command's own
    // files are used; a refused command leaves only the connection's files. Whatever the checks
    // throw goes straight to the caller, outside refusal.
    plan.files = plan.script ? recording_files(connection, *plan.script) : recording_files(connection, plan.command);
    check_distinct_files(plan.files);
    check_record_folders(plan.files);
    return plan;
}
