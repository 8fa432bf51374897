/*
 * Converts between moments, day counts and calendar fields, in whole numbers until the final day
 * fraction. For UTC, a moment is split into days and a rest, the days become a date, and the text
 * functions format the result; local time takes its fields from the system instead. The offset
 * between the two comes from turning both calendars back into seconds.
 */
#include "civil_time.h"

#include <cstdio>
#include <ctime>

#include "civil_time_system.h"

namespace qxd7 {

namespace {

// Rounds down where C++ division truncates toward zero, for a positive divisor. That keeps the
// remainder non-negative before 1970: second -1 divided by 86400 gives day -1, leaving second
// 86399 of it.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::int64_t seconds_of_day(const CalendarTime& time) {
    return (time.hour * 60LL + time.minute) * 60 + time.second;
}

}  // namespace

std::int64_t days_from_civil(const CivilDate& date) {
    // Years are counted from 1 March here, so that the leap day comes last; January and February
    // belong to the year before.
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(year, 400);
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on. 1 January has m = 10 and gets day 306.
    const unsigned day_of_year = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and the day of the era 135080, so the sum is 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floor_div(days, 146097);
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365, so that the last day of a leap year does not
    // spill into the next. Day 135080 becomes 135080 - 92 + 3 - 0 = 134991, which gives year 369
    // of the era.
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // The inverse of the month formula in days_from_civil: day 306 gives (1530 + 2) / 153 = 10,
    // which is January.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    CivilDate date;
    date.day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    date.month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    date.year = static_cast<std::int64_t>(year_of_era) + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

CalendarTime utc_calendar(WallTime time) {
    using namespace std::chrono;
    const std::int64_t us = duration_cast<microseconds>(time.time_since_epoch()).count();
    const std::int64_t seconds = floor_div(us, 1000000);
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t second_of_day = seconds - days * 86400;
    const CivilDate date = civil_from_days(days);
    CalendarTime out;
    out.year = static_cast<int>(date.year);
    out.month = static_cast<int>(date.month);
    out.day = static_cast<int>(date.day);
    // The remainder runs from -6 to 6 for negative days too; 11 is Thursday's 4 plus a week to
    // keep the sum positive. Day -1 gives 10 % 7 = 3, a Wednesday.
    out.weekday = static_cast<int>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    out.hour = static_cast<int>(second_of_day / 3600);
    out.minute = static_cast<int>(second_of_day / 60 % 60);
    out.second = static_cast<int>(second_of_day % 60);
    out.microsecond = static_cast<int>(us - seconds * 1000000);
    return out;
}

std::optional<CalendarTime> local_calendar(WallTime time) {
    using namespace std::chrono;
    const std::int64_t us = duration_cast<microseconds>(time.time_since_epoch()).count();
    // The system converts whole seconds only; the microseconds left over are added back below.
    const std::int64_t seconds = floor_div(us, 1000000);
    std::tm parts{};
    if (!system_local_calendar(static_cast<std::time_t>(seconds), parts)) {
        return std::nullopt;
    }
    CalendarTime out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.weekday = parts.tm_wday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.microsecond = static_cast<int>(us - seconds * 1000000);
    return out;
}

// local must be the calendar of the same moment. Comparing dates as well as times carries the
// offset across midnight: 00:30 on the 2nd against 22:30 UTC on the 1st gives 120.
std::int64_t utc_offset_minutes(WallTime time, const CalendarTime& local) {
    const CalendarTime utc = utc_calendar(time);
    const CivilDate local_date{local.year, static_cast<unsigned>(local.month), static_cast<unsigned>(local.day)};
    const CivilDate utc_date{utc.year, static_cast<unsigned>(utc.month), static_cast<unsigned>(utc.day)};
    const std::int64_t local_seconds = days_from_civil(local_date) * 86400 + seconds_of_day(local);
    const std::int64_t utc_seconds = days_from_civil(utc_date) * 86400 + seconds_of_day(utc);
    return floor_div(local_seconds - utc_seconds, 60);
}

std::string iso_utc_text(WallTime time) {
    const CalendarTime at = utc_calendar(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", at.year, at.month, at.day, at.hour,
                  at.minute, at.second, at.microsecond / 1000);
    return text;
}

std::string compact_utc_text(WallTime time) {
    const CalendarTime at = utc_calendar(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", at.year, at.month, at.day, at.hour, at.minute,
                  at.second, static_cast<int>(at.microsecond / 1000));
    return text;
}

double days_since_1899_12_30(const CalendarTime& time) {
    const CivilDate date{time.year, static_cast<unsigned>(time.month), static_cast<unsigned>(time.day)};
    const std::int64_t days = days_from_civil(date) + 25569;  // 1899-12-30 to 1970-01-01
    // Noon on 1970-01-01 gives 25569 days and half of 86400e6 microseconds, so 25569.5.
    const std::int64_t microsecond_of_day = seconds_of_day(time) * 1000000 + time.microsecond;
    return static_cast<double>(days) + static_cast<double>(microsecond_of_day) / 86400e6;
}

}  // namespace qxd7
