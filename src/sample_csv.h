#pragma once

// The CSV record of a run: one row per status sample, written as it comes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "qxd7/sample.h"
#include "qxd7/text_file.h"

namespace recording {

// Text forms shared by the recorders; none of them depends on the locale.

// ISO 8601 UTC with milliseconds (truncated): "2026-12-31T08:30:59.123Z".
std::string utc_text(std::chrono::system_clock::time_point time);

// value rounded to `decimals` places (0..9), half away from zero, "." as the
// decimal point, "-" for negatives; no exponent, no grouping.
std::string fixed(double value, int decimals);

// numerator / denominator to 3 decimals, rounded half away from zero, in
// integer arithmetic (exact: raw × 30 / 4095 mm, speed / 1000 stroke/s).
std::string thousandths(std::int64_t numerator, std::int64_t denominator);

class SampleCsv {
public:
    static constexpr const char* kHeader =
        "time_utc,elapsed_s,id,status,position_raw,position_mm,speed,current_ma\n";

    // Opens path (UTF-8) for writing, creating it when missing, but leaves
    // what it holds until start(): a command opens all its files before it
    // empties any. Throws std::runtime_error "无法写入 CSV 文件：" + path when
    // it cannot, and the same for a start() or a row that cannot be written.
    explicit SampleCsv(const std::string& path);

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
    // 2026-12-31T08:30:59.123Z,0.020000,1,0x00,2048,15.004,1.500,120
    static std::string row(const qxd7::Sample& sample, std::chrono::steady_clock::time_point first);

private:
    qxd7::TextFile file_;
    bool started_ = false;
    std::optional<std::chrono::steady_clock::time_point> first_;
};

}  // namespace recording
