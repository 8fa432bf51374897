/*
 * Writes samples as CSV rows into a file that is opened first and emptied only by start(), which
 * has to come before the first add().
 */
#include "recording/sample_csv.h"

#include "qxd7/number_text.h"
#include "qxd7/servo.h"
#include "support/civil_time.h"

namespace recording {

SampleCsv::SampleCsv(const std::string& path, bool numbered)
    : file_(path, numbered ? qxd7::TextFile::Mode::create_numbered : qxd7::TextFile::Mode::keep,
            "无法写入 CSV 文件：" + path) {}

SampleCsv::~SampleCsv() {
    if (!started_ && file_.created()) {
        file_.remove();
    }
}

void SampleCsv::start() {
    file_.empty();
    // Set only once empty() has returned: if that throws, the destructor still removes a file made
    // here.
    started_ = true;
    file_.write(kHeader);
}

void SampleCsv::add(const qxd7::Sample& sample) {
    // The first sample fixes the zero of elapsed_s, so its own row reads 0.000000.
    if (!first_) {
        first_ = sample.steady_time;
    }
    file_.write(row(sample, *first_));
}

std::string SampleCsv::row(const qxd7::Sample& sample, std::chrono::steady_clock::time_point first) {
    using namespace std::chrono;
    // Cut to whole microseconds, then written exactly.
    const auto elapsed_us = duration_cast<microseconds>(sample.steady_time - first).count();
    const qxd7::Feedback& feedback = sample.feedback;
    // A count of 20000 µs becomes 0.02 and is written 0.020000; six places show each whole
    // microsecond.
    return qxd7::iso_utc_text(sample.system_time) + "," + qxd7::fixed(static_cast<double>(elapsed_us) / 1e6, 6) + "," +
           std::to_string(sample.id) + "," + qxd7::hex_byte(feedback.status) + "," +
           std::to_string(feedback.position) + "," + qxd7::fixed(qxd7::raw_to_mm(feedback.position), 3) + "," +
           qxd7::fixed(qxd7::stroke_per_second(feedback.speed), 3) + "," + std::to_string(feedback.current) + "," +
           qxd7::fixed(qxd7::mm_per_second(feedback.speed), 3) + "\n";
}

}  // namespace recording
