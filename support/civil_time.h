#pragma once

// The calendar behind every time the program writes: the UTC times of the
// records and the CSV, the local times of the plot and the traces, and the
// day count of the TRC format. One proleptic Gregorian calendar, whatever
// the locale; the local time zone as the system knows it (TZ on POSIX).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qxd7 {

using WallTime = std::chrono::system_clock::time_point;

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
};

// Days since 1970-01-01 of a date, and the date of such a day count.
std::int64_t days_from_civil(const CivilDate& date);
CivilDate civil_from_days(std::int64_t days);

// A moment broken down in one calendar, to the microsecond.
struct CalendarTime {
    int year = 1970;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 4;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

CalendarTime utc_calendar(WallTime time);

// The same moment in the computer's time zone (localtime_r, localtime_s);
// nothing when the system cannot convert it.
std::optional<CalendarTime> local_calendar(WallTime time);

// Minutes the local calendar runs ahead of UTC at `time`.
std::int64_t utc_offset_minutes(WallTime time, const CalendarTime& local);

// "2026-12-31T08:30:59.123Z": ISO 8601 UTC, milliseconds truncated.
std::string iso_utc_text(WallTime time);

// "20261231T083059.123Z": the same without separators, for names.
std::string compact_utc_text(WallTime time);

// Days (with their fraction) since 1899-12-30, the day TRC counts from.
double days_since_1899_12_30(const CalendarTime& time);

}  // namespace qxd7
