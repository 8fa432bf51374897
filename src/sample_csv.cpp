/*
 * Turns status samples into CSV lines and time points into UTC text with plain integer arithmetic,
 * so no time zone or locale takes part. Opening a file and emptying it are separate steps: start()
 * must come before the first add(), and the destructor uses started_ to decide whether a file it
 * created may stay.
 */
#include "sample_csv.h"

#include <cstdint>
#include <cstdio>

#include "qxd7/number_text.h"
#include "qxd7/servo.h"

namespace recording {

namespace {

// Days since 1970-01-01 to the proleptic Gregorian calendar date.
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 0000-03-01. With years that begin in March the leap day is the last of its
    // year, so month lengths need no leap case.
    days += 719468;
    // An era is 400 years, 146097 days. The subtraction makes the division round down for negative
    // days, which keeps day_of_era within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months count from March as 0. For 1970-01-01 day_of_era is 135080, year_of_era 369 and
    // day_of_year 306, so shifted_month is 10: January, day 1, and the year is 369 + 4 × 400 + 1.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

// Rounds down where / rounds toward zero, for a positive divisor. A time 1 ms before 1970 gives
// second -1, and utc_text is left with 999 ms rather than a negative part.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

std::string utc_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const std::int64_t ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::int64_t seconds = floor_div(ms, 1000);
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t second_of_day = seconds - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days, year, month, day);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(year),
                  month, day, static_cast<long long>(second_of_day / 3600),
                  static_cast<long long>(second_of_day / 60 % 60), static_cast<long long>(second_of_day % 60),
                  static_cast<long long>(ms - seconds * 1000));
    return text;
}

SampleCsv::SampleCsv(const std::string& path)
    : file_(path, qxd7::TextFile::Mode::keep, "无法写入 CSV 文件：" + path) {}

SampleCsv::~SampleCsv() {
    if (!started_ && file_.created()) {
        file_.remove();
    }
}

void SampleCsv::start() {
    file_.empty();
    // Set before the header is written, so that a file already emptied is not removed by the
    // destructor if that write throws.
    started_ = true;
    file_.write(kHeader);
}

void SampleCsv::add(const qxd7::Sample& sample) {
    // The first sample fixes the zero of elapsed time, so its own row reads 0.000000.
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
    return utc_text(sample.system_time) + "," + qxd7::fixed(static_cast<double>(elapsed_us) / 1e6, 6) + "," +
           std::to_string(sample.id) + "," + qxd7::hex_byte(feedback.status) + "," +
           std::to_string(feedback.position) + "," + qxd7::fixed(qxd7::raw_to_mm(feedback.position), 3) + "," +
           qxd7::fixed(qxd7::stroke_per_second(feedback.speed), 3) + "," + std::to_string(feedback.current) + "," +
           qxd7::fixed(qxd7::mm_per_second(feedback.speed), 3) + "\n";
}

}  // namespace recording
