/*
 * Formats a moment as local date and time with its UTC offset, or as a dash when no local calendar
 * time is available.
 */
#include "recording/local_time.h"

#include <cstdio>
#include <cstdlib>

#include "support/civil_time.h"

std::string local_time_text(std::chrono::system_clock::time_point time) {
    const auto local = qxd7::local_calendar(time);
    if (!local) {
        return "—";
    }
    const long long offset_minutes = qxd7::utc_offset_minutes(time, *local);
    // The sign is printed separately, as whole hours would lose it: -30 minutes becomes "-00:30".
    const long long magnitude = std::llabs(offset_minutes);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d（UTC%c%02lld:%02lld）", local->year, local->month,
                  local->day, local->hour, local->minute, local->second, offset_minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return text;
}
