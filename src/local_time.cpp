/*
 * Formats a time as local date and clock with its UTC offset. The offset is computed by reading
 * the local calendar fields as if they were UTC and subtracting the real time, so no time zone
 * field of std::tm is needed.
 */
#include "local_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "local_calendar.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are shifted first to round down.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 1970-01-01 becomes year 1969: era 4, year_of_era 369, day_of_year 306, day_of_era 135080;
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

}  // namespace

std::string local_time_text(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(time));
    std::tm local{};
    if (!local_calendar(seconds, local)) {
        return "—";
    }
    // The offset is what the local calendar reads less what UTC reads.
    const long long local_seconds =
        days_from_civil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                        static_cast<unsigned>(local.tm_mday)) * 86400 +
        local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    const long long offset_minutes = (local_seconds - static_cast<long long>(seconds)) / 60;
    // Sign and size are split before dividing: -210 minutes prints as -03:30, without a second
    // minus on the minutes.
    const long long magnitude = std::llabs(offset_minutes);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d（UTC%c%02lld:%02lld）", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}
