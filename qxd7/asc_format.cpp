/*
 * Turns traced frames into the text of an ASC log. header() fixes the start time from which line()
 * measures each time stamp, so it has to run before the first line(); footer() uses no state.
 * Every line written ends in CR LF.
 */
#include "asc_format.h"

#include <cstdio>

namespace qxd7 {

namespace {

constexpr const char* kLineEnd = "\r\n";

// "Tue Dec 31 01:00:00.123 pm 2024": English names and a 12-hour clock
// whatever the system's language, as the readers expect.
std::string asc_date(const LocalTime& at) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Hours 0 and 12 both show as 12: 0 gives 12 am, 12 gives 12 pm, 13 gives 01 pm.
    const int hour = at.hour % 12 == 0 ? 12 : at.hour % 12;
    char text[64];
    // Months count from 1: January gives (1 + 11) % 12 = 0, the first name. Microseconds are cut,
    // not rounded, to milliseconds.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d.%03d %s %04d", kDays[at.weekday % 7],
                  kMonths[(at.month + 11) % 12], at.day, hour, at.minute, at.second, at.microsecond / 1000,
                  at.hour < 12 ? "am" : "pm", at.year);
    return text;
}

// "%4lld.%06lld": seconds and microseconds since the start.
std::string seconds_text(std::int64_t microseconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%4lld.%06lld", static_cast<long long>(microseconds / 1000000),
                  static_cast<long long>(microseconds % 1000000));
    return text;
}

}  // namespace

std::string AscTrace::header(const TracedFrame& first) {
    // Rounding down keeps the first frame's own offset between 0 and 999 microseconds, never
    // negative.
    start_ = std::chrono::floor<std::chrono::milliseconds>(first.time);
    const std::string date = asc_date(to_local_(start_));
    return "date " + date + kLineEnd + "base hex  timestamps absolute" + kLineEnd + "internal events logged" +
           kLineEnd + "Begin Triggerblock " + date + kLineEnd + seconds_text(0) + " Start of measurement" + kLineEnd;
}

std::string AscTrace::line(const TracedFrame& traced) {
    const Frame& frame = traced.frame;
    const std::string when = seconds_text(microseconds_since(start_, traced.time));
    // Tested before the other kinds, since an error frame's line shows no identifier, direction or
    // length.
    if ((frame.flags & frame_kind::kError) != 0) {
        return when + " 1  ErrorFrame" + kLineEnd;
    }
    const bool remote = (frame.flags & frame_kind::kRemote) != 0;
    const std::size_t length = shown_length(frame);
    char id[16];
    std::snprintf(id, sizeof id, "%X%s", static_cast<unsigned>(frame.id),
                  (frame.flags & frame_kind::kExtended) != 0 ? "x" : "");
    char head[96];
    std::snprintf(head, sizeof head, " 1  %-15s %-4s %c %X", id, traced.direction == Direction::sent ? "Tx" : "Rx",
                  remote ? 'r' : 'd', static_cast<unsigned>(length));
    std::string text = when + head;
    // A remote frame states a length but carries no data, so its line stops after the length.
    if (!remote && length > 0) {
        text += ' ' + spaced_bytes(frame, length);
    }
    return text + kLineEnd;
}

std::string AscTrace::footer() const {
    return std::string("End TriggerBlock") + kLineEnd;
}

}  // namespace qxd7
