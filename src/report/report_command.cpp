/*
 * Runs the report from options to output. The options are checked and the output files opened
 * first, then each file is read and either added to the figures or noted in LeftOut with its
 * reason. The files left out are printed before the test for an empty result, so the user sees why
 * nothing was counted even when the run ends in an error. The console report comes next, and only
 * then are the CSV and the page written and committed.
 */
#include "report/report_command.h"

#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>

#include "cli/interrupt.h"
#include "cli/output.h"
#include "recording/recording_files.h"
#include "report/console_report.h"
#include "report/group_csv.h"
#include "report/record_files.h"
#include "report/record_reader.h"
#include "report/report_page.h"
#include "report/shift_figures.h"
#include "report/utc_moment.h"
#include "support/replaced_file.h"

namespace {

constexpr std::size_t kListedFiles = 10;  // the files not counted that are named one by one

// No option gives none, meaning no bound was asked for; a text that cannot be parsed throws, so a
// mistyped time is not taken for a missing one.
std::optional<std::int64_t> time_option(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    auto time = report::parse_utc(*text);
    if (!time) {
        throw std::invalid_argument("无效时间（应为 UTC，如 2026-12-31T08:00Z）：" + *text);
    }
    return time;
}

std::string joined_paths(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        out += (out.empty() ? "" : " ") + path;
    }
    return out;
}

// The files not counted: the first ten with their reasons, then how many more.
class LeftOut {
public:
    void add(const std::string& path, const std::string& reason) {
        // Past ten files only the count grows. With 12 left out, print() names ten and adds that
        // there are 2 more.
        if (listed_.size() < kListedFiles) {
            listed_.push_back(path + "（" + reason + "）");
        }
        ++count_;
    }

    void print() const {
        if (count_ == 0) {
            return;
        }
        std::cerr << "未计入 " << count_ << " 个文件：";
        for (const std::string& line : listed_) {
            std::cerr << line << "\n";
        }
        if (count_ > listed_.size()) {
            std::cerr << "……另有 " << count_ - listed_.size() << " 个\n";
        }
    }

private:
    std::vector<std::string> listed_;
    std::size_t count_ = 0;
};

}  // namespace

int run_report(const ReportOptions& options) {
    report::Selection selection;
    selection.since = time_option(options.since);
    selection.until = time_option(options.until);
    selection.station = options.station;
    selection.part = options.part;

    std::vector<RecordingFile> outputs;
    if (options.csv_path) {
        outputs.push_back({"--csv", *options.csv_path});
    }
    if (options.html_path) {
        outputs.push_back({"--html", *options.html_path});
    }
    check_distinct_files(outputs);
    // Opened before anything is read, so that a folder that cannot be written
    // fails at once rather than after the records.
    std::optional<qxd7::ReplacedFile> csv_file;
    std::optional<qxd7::ReplacedFile> html_file;
    if (options.csv_path) {
        csv_file.emplace(*options.csv_path, "无法写入 CSV 文件：" + *options.csv_path);
    }
    if (options.html_path) {
        html_file.emplace(*options.html_path, "无法写入报告页面：" + *options.html_path);
    }

    report::ShiftFigures figures(selection);
    LeftOut left_out;
    // A receiver may hold a record twice (copied, sent again): one run counts once.
    std::set<std::string> run_ids;
    for (const std::string& path : report::record_files(options.paths)) {
        if (interrupt_requested()) {
            // Leaves before any write() or commit() on the output files, as those come after the
            // loop.
            throw qxd7::Interrupted{};
        }
        auto read = report::read_record(path);
        if (auto* digest = std::get_if<report::RecordDigest>(&read)) {
            // insert() yields false in second when the id is already in the set, so the first file
            // in reading order is the one added. Records without a run_id cannot be compared and
            // are all passed to the figures.
            if (digest->run_id && !run_ids.insert(*digest->run_id).second) {
                left_out.add(path, "与已计入的记录为同一次运行（run_id 相同）");
            } else {
                figures.add(*digest);
            }
        } else {
            left_out.add(path, std::get<report::NotARecord>(read).reason);
        }
    }
    left_out.print();
    if (figures.records() == 0) {
        throw std::runtime_error("没有找到结果记录：" + joined_paths(options.paths));
    }
    std::cout << report::console_report(figures);
    flush_output();
    if (csv_file) {
        // The CSV is committed before the page is built, so a failure on the page comes too late
        // to hold the CSV back.
        csv_file->write(report::group_csv(figures));
        csv_file->commit();
    }
    if (html_file) {
        html_file->write(report::report_page(figures));
        html_file->commit();
    }
    return 0;
}
