/*
 * Opens a run's trace under its own name or, for a path with placeholders, under a temporary one,
 * because the SN is known only from the record handed to finish(). An empty temporary_ marks the
 * plain case, and an empty file_ tells the destructor that finish() has already dealt with the
 * file.
 */
#include "run/run_trace.h"

#include "support/record_path.h"
#include "support/text_file.h"

RunTrace::RunTrace(const std::string& given) : given_(given) {
    if (qxd7::has_placeholder(given_)) {
        const std::string name = given_.substr(given_.find_last_of("/\\") + 1);
        temporary_ = qxd7::text_file::temporary_beside(qxd7::fixed_folder(given_) + "/" + name);
        file_.emplace(temporary_, given_);
    } else {
        file_.emplace(given_);
    }
}

RunTrace::~RunTrace() {
    if (!file_) {
        return;
    }
    // The trace is closed before its file is removed. A plain path stays on disk.
    file_.reset();
    if (!temporary_.empty()) {
        qxd7::text_file::remove(temporary_);
    }
}

void RunTrace::finish(RunRecord& record) {
    file_->close();
    const bool written = file_->written();
    file_.reset();
    std::string path = given_;
    if (!temporary_.empty()) {
        if (!written) {
            qxd7::text_file::remove(temporary_);
            return;
        }
        const std::string resolved = qxd7::resolved_record_path(given_, record.unit_sn, record.start);
        std::optional<std::string> renamed;
        if (!qxd7::text_file::make_folders_above(resolved)) {
            renamed = qxd7::text_file::rename_numbered(temporary_, resolved);
        }
        // When the folders or the rename fail, renamed is empty and the record lists the temporary
        // path, where the frames still are.
        path = renamed ? *renamed : temporary_;
    }
    if (written) {
        record.add_file("trace", path, given_);
    }
}
