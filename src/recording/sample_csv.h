#pragma once

// The CSV record of a run: one row per status sample, written as it comes.
#include <chrono>
#include <optional>
#include <string>

#include "qxd7/sample.h"
#include "support/text_file.h"

namespace recording {

class SampleCsv {
public:
    static constexpr const char* kHeader =
        "time_utc,elapsed_s,id,status,position_raw,position_mm,speed,current_ma,speed_mm_s\n";

    // Opens path (UTF-8) for writing, creating it when missing, but leaves
    // what it holds until start(): a command opens all its files before it
    // empties any. Throws std::runtime_error "无法写入 CSV 文件：" + path when
    // it cannot, and the same for a start() or a row that cannot be written.
    // numbered: a file at path stays as it is; the CSV is made as NAME-2.EXT,
    // … then (TextFile::Mode::create_numbered).
    explicit SampleCsv(const std::string& path, bool numbered = false);

    // The file's path: path, or the numbered one made.
    const std::string& path() const { return file_.path(); }

    // Without start() the file stays as it was: removed again when this
    // object created it.
    ~SampleCsv();
    SampleCsv(const SampleCsv&) = delete;
    SampleCsv& operator=(const SampleCsv&) = delete;

    // Empties the file and writes the header line.
    void start();

    // One row, flushed at once; elapsed_s counts from the first row's sample.
    void add(const qxd7::Sample& sample);

    // One row of the file, LF included, elapsed counted from `first`:
    // 2026-12-31T08:30:59.123Z,0.020000,1,0x00,2048,15.004,1.500,120,45.000
    // (speed in strokes per second, as the status line shows it; speed_mm_s
    // the same in mm/s, as the plot draws it)
    static std::string row(const qxd7::Sample& sample, std::chrono::steady_clock::time_point first);

private:
    qxd7::TextFile file_;
    bool started_ = false;
    std::optional<std::chrono::steady_clock::time_point> first_;
};

}  // namespace recording
