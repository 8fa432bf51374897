/*
 * Carries the record of a run into its JSON and JUnit files, whatever way the run ends. A path
 * without placeholders is opened on construction, so a bad one stops the run early; the others are
 * resolved and opened in write(), from the record's SN and start time. run_and_record() runs the
 * body, closes the record with finish() and only then writes, since the files are filled from the
 * finished record. A file that fails changes the record itself, so that a file written afterwards
 * reports it.
 */
#include "verdict/result_files.h"

#include <stdexcept>
#include <utility>

#include "cli/interrupt.h"
#include "qxd7/unit_fault.h"
#include "support/file_failure.h"
#include "support/interrupted.h"
#include "support/record_path.h"
#include "verdict/error_code.h"
#include "verdict/junit_xml.h"
#include "verdict/result_json.h"

namespace {

std::string failure_message(const std::string& path) {
    return "无法写入结果文件：" + path;
}

// The message of a file that failed, with the system's reason.
std::string failure_text(const std::runtime_error& error) {
    if (const auto* failure = dynamic_cast<const qxd7::FileFailure*>(&error)) {
        return qxd7::with_cause(failure->what(), failure->code());
    }
    return error.what();
}

// The other file says that one failed: the run ends as an error.
void record_failure(RunRecord& record, const std::string& message) {
    // Only a FAIL or ERROR has a message to keep. A run that failed with "A" ends with "A", a line
    // break and the file's message, and keeps its own error code; a run that passed gets the code
    // "file".
    const std::optional<std::string> earlier = record.outcome == Outcome::pass || record.outcome == Outcome::aborted
                                                   ? std::nullopt
                                                   : record.error;
    record.outcome = Outcome::error;
    record.exit_status = 1;
    record.error = earlier ? *earlier + "\n" + message : message;
    if (!earlier) {
        record.error_code = "file";
    }
}

}  // namespace

ResultFiles::ResultFiles(const std::optional<std::string>& result_path, const std::optional<std::string>& junit_path) {
    for (auto [path, file] : {std::pair{&result_path, &result_}, std::pair{&junit_path, &junit_}}) {
        if (!*path) {
            continue;
        }
        file->emplace();
        (*file)->given = **path;
        // A path with placeholders cannot be opened yet; its file stays empty, which is how
        // open_at_end() knows that there is work left.
        if (!qxd7::has_placeholder(**path)) {
            try {
                (*file)->file.emplace(**path, failure_message(**path));
            } catch (const qxd7::FileFailure& failure) {
                throw qxd7::FileError(failure_text(failure));
            }
        }
    }
}

void ResultFiles::open_at_end(File& file, const RunRecord& record) {
    if (file.file) {
        return;
    }
    const std::string path = qxd7::resolved_record_path(file.given, record.unit_sn, record.start);
    qxd7::make_record_folders(path, failure_message(path));
    file.file.emplace(path, failure_message(path));
}

std::string ResultFiles::put_in_place(File& file, const std::function<void(const TextSink&)>& fill) {
    qxd7::ReplacedFile& written = *file.file;
    fill([&written](const std::string& piece) { written.write(piece); });
    // commit_new() picks the final name itself and returns it; for a plain path the name is the
    // one given.
    if (qxd7::has_placeholder(file.given)) {
        return file.file->commit_new();
    }
    file.file->commit();
    return file.given;
}

void ResultFiles::write(RunRecord& record, const std::string& suite_name) {
    std::optional<std::string> failure;
    // Only the first failure enters the record and is thrown at the end; later ones are dropped.
    const auto failed = [&](const std::runtime_error& error) {
        if (!failure) {
            failure = failure_text(error);
            record_failure(record, *failure);
        }
    };
    // Both opened first, so that a folder that cannot be written is in both records.
    for (std::optional<File>* file : {&junit_, &result_}) {
        try {
            if (*file) {
                open_at_end(**file, record);
            }
        } catch (const std::runtime_error& error) {
            failed(error);
            // Without this the steps below would try to fill a file that never opened.
            file->reset();
        }
    }
    if (junit_) {
        try {
            const std::string written =
                put_in_place(*junit_, [&](const TextSink& put) { write_junit_xml(record, suite_name, put); });
            // Listed before the JSON file is filled, so that the JSON record names the JUnit file.
            record.files.insert(record.files.begin(), recorded_file("junit", written, junit_->given));
        } catch (const std::runtime_error& error) {
            failed(error);
        }
    }
    if (result_) {
        try {
            result_written_ = put_in_place(*result_, [&](const TextSink& put) { write_result_json(record, put); });
        } catch (const std::runtime_error& error) {
            failed(error);
        }
    }
    // Thrown last, so that a failure of one file does not keep the other from being written.
    if (failure) {
        throw qxd7::FileError(*failure);
    }
}

namespace {

// Writes the files after body threw; an error of its own joins the one thrown.
void write_after(RunRecord& record, ResultFiles* files, const std::string& suite_name, const char* thrown) {
    if (files == nullptr) {
        return;
    }
    try {
        files->write(record, suite_name);
    } catch (const std::runtime_error& error) {
        // With no message to join, the file's own error goes out. After an interruption it
        // therefore takes the place of qxd7::Interrupted, and after a pass it takes the place of
        // the returned status.
        if (thrown == nullptr) {
            throw;
        }
        throw std::runtime_error(std::string(thrown) + "\n错误：" + error.what());
    }
}

}  // namespace

int run_and_record(RunRecord& record, ResultFiles* files, const std::string& suite_name,
                   const std::function<int()>& body) {
    int status = 0;
    // Handlers are tried in order, so the general std::exception must stay last. Each one finishes
    // the record before the files are written, and throws the original again if the writing
    // succeeds.
    try {
        status = body();
    } catch (const qxd7::Interrupted&) {
        record.finish(Outcome::aborted, stop_exit_status(), std::nullopt);
        write_after(record, files, suite_name, nullptr);
        throw;
    } catch (const qxd7::UnitFault& fault) {
        record.finish(Outcome::fail, 1, fault.what(), error_code_of(fault));
        write_after(record, files, suite_name, fault.what());
        throw;
    } catch (const std::exception& error) {
        record.finish(Outcome::error, 1, error.what(), error_code_of(error));
        write_after(record, files, suite_name, error.what());
        throw;
    }
    // A body that returns a status other than 0 was stopped without throwing; that counts as
    // aborted, not as an error.
    record.finish(status == 0 ? Outcome::pass : Outcome::aborted, status, std::nullopt);
    write_after(record, files, suite_name, nullptr);
    return status;
}
