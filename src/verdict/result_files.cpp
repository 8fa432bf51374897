#include "verdict/result_files.h"

#include <stdexcept>

#include "verdict/error_code.h"
#include "cli/interrupt.h"
#include "verdict/junit_xml.h"
#include "support/interrupted.h"
#include "qxd7/unit_fault.h"
#include "support/civil_time.h"
#include "verdict/result_json.h"

namespace {

std::string failure_message(const std::string& path) {
    return "无法写入结果文件：" + path;
}

std::string file_name_part(const std::string& text) {
    std::string out;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0u) == 0x80u) {
            continue;  // the rest of a UTF-8 character, which its first byte stood for
        }
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        out += kept ? c : '_';
    }
    return out;
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void fill(std::optional<qxd7::ReplacedFile>& file, const std::string& text, const RunRecord& record,
          std::optional<std::string>& failure) {
    if (!file) {
        return;
    }
    try {
        file->write(text);
        file->commit_as(resolved_result_path(file->path(), record.unit_sn, record.start));
    } catch (const std::runtime_error& error) {
        if (!failure) {
            failure = error.what();
        }
    }
}

}  // namespace

std::string resolved_result_path(const std::string& path, const std::optional<std::string>& sn, UtcTime start) {
    std::string sn_part = sn && !sn->empty() ? file_name_part(*sn) : "unknown";
    return replaced_all(replaced_all(path, "{sn}", sn_part), "{utc}", qxd7::compact_utc_text(start));
}

ResultFiles::ResultFiles(const std::optional<std::string>& result_path, const std::optional<std::string>& junit_path) {
    if (result_path) {
        result_.emplace(*result_path, failure_message(*result_path));
    }
    if (junit_path) {
        junit_.emplace(*junit_path, failure_message(*junit_path));
    }
}

void ResultFiles::write(RunRecord& record, const std::string& suite_name) {
    if (junit_) {
        record.files.insert(record.files.begin(),
                            {"junit", resolved_result_path(junit_->path(), record.unit_sn, record.start)});
    }
    std::optional<std::string> failure;
    fill(junit_, junit_xml(record, suite_name), record, failure);
    fill(result_, result_json(record), record, failure);
    if (failure) {
        throw std::runtime_error(*failure);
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
    record.finish(status == 0 ? Outcome::pass : Outcome::aborted, status, std::nullopt);
    write_after(record, files, suite_name, nullptr);
    return status;
}
