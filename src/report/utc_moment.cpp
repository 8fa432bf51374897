/*
 * Converts between UTC text and milliseconds since 1970, with the calendar work left to the
 * civil_time functions. Parsing collects the fields first and judges them together, with -1 from
 * digits() standing for an unreadable field.
 */
#include "report/utc_moment.h"

#include <cstdio>

#include "support/civil_time.h"

namespace report {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// The number of `count` digits at text[at]; -1 when they are not all digits.
int digits(const std::string& text, std::size_t at, std::size_t count) {
    // Lets callers pass a position past the end, as happens when the text stops after a colon or
    // point.
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// month must already be 1 to 12, as it indexes the table. 2000 and 2024 are leap years, 1900 is
// not.
bool days_in_month_hold(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day >= 1 && day <= last;
}

}  // namespace

std::optional<std::int64_t> parse_utc(const std::string& text) {
    // YYYY-MM-DDTHH:MM, then :SS, then .mmm, then Z.
    if (text.size() < 17 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
        return std::nullopt;
    }
    int year = digits(text, 0, 4);
    int month = digits(text, 5, 2);
    int day = digits(text, 8, 2);
    int hour = digits(text, 11, 2);
    int minute = digits(text, 14, 2);
    int second = 0;
    int millisecond = 0;
    std::size_t at = 16;
    if (at < text.size() && text[at] == ':') {
        second = digits(text, at + 1, 2);
        // Moves past the colon and two digits even when they were unreadable; second is then -1
        // and the text is refused below.
        at += 3;
        if (at < text.size() && text[at] == '.') {
            millisecond = digits(text, at + 1, 3);
            at += 4;
        }
    }
    // The order matters: the month range is tested before the table lookup, and the length before
    // text[at] is read. The length test also refuses anything after the Z.
    if (year < 0 || month < 1 || month > 12 || day < 0 || !days_in_month_hold(year, month, day) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        at + 1 != text.size() || text[at] != 'Z') {
        return std::nullopt;
    }
    const qxd7::CivilDate date{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
    // 1970-01-02T00:01:30.250Z gives 86400000 + 90000 + 250 = 86490250.
    return qxd7::days_from_civil(date) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} +
           millisecond;
}

std::string utc_text(std::int64_t ms) {
    // Rounds down for times before 1970 too, where plain division would round towards zero. For -1
    // the day is -1 and the second 86399, which prints as 1969-12-31 23:59:59.
    std::int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    std::int64_t seconds = (ms - days * kMsPerDay) / 1000;
    const qxd7::CivilDate date = qxd7::civil_from_days(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace report
