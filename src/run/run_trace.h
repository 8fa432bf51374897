#pragma once

// The trace file of one run: opened before the transport, so that a path
// that cannot be written fails before anything reaches the bus. A path with
// "{sn}" or "{utc}" (support/record_path.h) is written under a temporary
// name in its fixed folder while the run goes, and named for the run at its
// end.
#include <optional>
#include <string>

#include "qxd7/trace_file.h"
#include "verdict/run_record.h"

class RunTrace {
public:
    // Throws what opening the trace file throws.
    explicit RunTrace(const std::string& given);
    RunTrace(const RunTrace&) = delete;
    RunTrace& operator=(const RunTrace&) = delete;
    // A trace never finished (its run was never recorded) leaves no
    // temporary file behind.
    ~RunTrace();

    qxd7::TraceFile& file() { return *file_; }

    // Closes the trace: one with placeholders is renamed to its name for
    // record's SN and start (never in place of a file: NAME-2.EXT, …; when
    // that fails it stays under its temporary name). A trace that holds a
    // frame is listed in record's files. Once only.
    void finish(RunRecord& record);

private:
    std::string given_;
    std::string temporary_;  // of a path with placeholders
    std::optional<qxd7::TraceFile> file_;
};
