#pragma once

// --result and --junit: the record of a run (run_record.h) as a JSON file and
// as a JUnit file, opened before anything is sent and written when the run
// ends, however it ends.
#include <functional>
#include <optional>
#include <string>

#include "support/replaced_file.h"
#include "verdict/run_record.h"

// path with "{sn}" replaced by the serial number (characters other than
// letters, digits, "-", "_" and "." as "_"; "unknown" without one) and
// "{utc}" by the start as "20261231T110835Z".
std::string resolved_result_path(const std::string& path, const std::optional<std::string>& sn, UtcTime start);

class ResultFiles {
public:
    // Opens each given file as a temporary file in its folder. Throws
    // std::runtime_error "无法写入结果文件：" + the path as given when one
    // cannot be written.
    ResultFiles(const std::optional<std::string>& result_path, const std::optional<std::string>& junit_path);

    // Fills the files from record, placeholders resolved, and puts them in
    // place; the JUnit file is listed among the record's files first.
    // suite_name: the JUnit testsuite's. Throws "无法写入结果文件：" + the path
    // when one cannot be written; the other is written all the same.
    void write(RunRecord& record, const std::string& suite_name);

private:
    std::optional<qxd7::ReplacedFile> result_;
    std::optional<qxd7::ReplacedFile> junit_;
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
