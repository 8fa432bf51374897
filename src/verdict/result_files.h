#pragma once

// --result and --junit: the record of a run (run_record.h) as a JSON file and
// as a JUnit file, opened before anything is sent and written when the run
// ends, however it ends.
#include <functional>
#include <optional>
#include <string>

#include "support/replaced_file.h"
#include "verdict/run_record.h"
#include "verdict/text_sink.h"

class ResultFiles {
public:
    // Opens each given file as a temporary file in its folder; a path with
    // "{sn}" or "{utc}" (support/record_path.h) is made only at the end, in
    // the folder that prepare_run found writable. Throws std::runtime_error
    // "无法写入结果文件：" + the path as given + "；" + the system's reason
    // when one cannot be written.
    ResultFiles(const std::optional<std::string>& result_path, const std::optional<std::string>& junit_path);

    // Fills the files from record and puts them in place, the JUnit file
    // first, listed among the record's files once it is written; a path
    // with placeholders as resolved, never in place of a file (NAME-2.EXT,
    // …). suite_name: the JUnit testsuite's. When one cannot be written the
    // other says so (record: ERROR, exit status 1, the message), and this
    // throws "无法写入结果文件：" + the path resolved + "；" + the reason.
    void write(RunRecord& record, const std::string& suite_name);

    // The path the JSON record was written to (as given, or as resolved),
    // once write() has written it; the record cannot list itself.
    const std::optional<std::string>& result_written() const { return result_written_; }

private:
    struct File {
        std::string given;
        std::optional<qxd7::ReplacedFile> file;  // for a path without placeholders, from the start
    };

    // Opens file at its resolved path when it is not open yet.
    void open_at_end(File& file, const RunRecord& record);
    // Writes the text that fill puts to file, as it comes, and puts the
    // file in place; returns the path written.
    std::string put_in_place(File& file, const std::function<void(const TextSink&)>& fill);

    std::optional<File> result_;
    std::optional<File> junit_;
    std::optional<std::string> result_written_;
};

// Runs body, which returns the exit status, and records how it ended: PASS
// (0), ABORTED (any other status: a stop's; or qxd7::Interrupted, with
// stop_exit_status()), FAIL (a qxd7::UnitFault), ERROR
// (any other exception); then writes files, when given, on every ending, and
// returns the status or throws again what body threw. When the files cannot
// be written after body threw an error, the error thrown holds both
// messages, one line each.
int run_and_record(RunRecord& record, ResultFiles* files, const std::string& suite_name,
                   const std::function<int()>& body);
