/*
 * Writes TRC text: the header fixes the start time, and each later line gives its offset from it
 * and the next message number. header() must therefore run before the first line().
 */
#include "trc_format.h"

#include <cstdio>

namespace qxd7 {

namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string TrcTrace::header(const TracedFrame& first) {
    start_ = first.time;
    const LocalTime at = to_local_(first.time);
    const double days = days_since_1899_12_30(at);
    char start_time[64];
    // Ten decimals of a day resolve about 8.6 microseconds.
    std::snprintf(start_time, sizeof start_time, "%.10f", days);
    char shown[64];
    // The microseconds are split in two groups: 123456 is shown as "123.456".
    std::snprintf(shown, sizeof shown, "%02d.%02d.%04d %02d:%02d:%02d.%03d.%03d", at.day, at.month, at.year, at.hour,
                  at.minute, at.second, at.microsecond / 1000, at.microsecond % 1000);
    char bus[96];
    // Both columns get the same name; a longer one widens its column, and snprintf cuts the row at
    // 95 characters.
    std::snprintf(bus, sizeof bus, ";   1     %-15s %-24s CAN", first.interface_name.c_str(),
                  first.interface_name.c_str());

    const std::string lines[] = {
        ";$FILEVERSION=2.1",
        std::string(";$STARTTIME=") + start_time,
        ";$COLUMNS=N,O,T,B,I,d,R,L,D",
        ";",
        std::string(";   Start time: ") + shown,
        ";-------------------------------------------------------------------------------",
        ";   Bus   Name            Connection               Protocol",
        bus,
        ";-------------------------------------------------------------------------------",
        ";   Message   Time    Type    ID     Rx/Tx",
        ";   Number    Offset  |  Bus  [hex]  |  Reserved",
        ";   |         [ms]    |  |    |      |  |  Data Length Code",
        ";   |         |       |  |    |      |  |  |    Data [hex] ...",
        ";   |         |       |  |    |      |  |  |    |",
        ";---+-- ------+------ +- +- --+----- +- +- +--- +- -- -- -- -- -- -- --",
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line + kLineEnd;
    }
    return text;
}

std::string TrcTrace::line(const TracedFrame& traced) {
    const Frame& frame = traced.frame;
    const bool error = (frame.flags & frame_kind::kError) != 0;
    // Error wins over remote, so a frame with both flags is written as ER and keeps its data
    // bytes.
    const bool remote = !error && (frame.flags & frame_kind::kRemote) != 0;
    const bool wide = error || (frame.flags & frame_kind::kExtended) != 0;
    const std::size_t length = shown_length(frame);
    const std::int64_t offset = microseconds_since(start_, traced.time);

    char id[16];
    // The width comes from the argument: 0x101 becomes "0101" as a standard identifier and
    // "00000101" as an extended one.
    std::snprintf(id, sizeof id, "%0*X", wide ? 8 : 4, static_cast<unsigned>(frame.id));
    char head[128];
    // number_ is raised before use, so the first line is 1. An offset of 1544 microseconds prints
    // as "1.544".
    std::snprintf(head, sizeof head, "%7llu %9lld.%03lld %s 1  %8s %s -  %-4u",
                  static_cast<unsigned long long>(++number_), static_cast<long long>(offset / 1000),
                  static_cast<long long>(offset % 1000), error ? "ER" : remote ? "RR" : "DT", id,
                  traced.direction == Direction::sent ? "Tx" : "Rx", static_cast<unsigned>(length));
    std::string text = head;
    if (!remote && length > 0) {
        text += ' ' + spaced_bytes(frame, length);
    } else {
        // Without data bytes, the blanks that pad the length column would end the line; they are
        // cut off.
        text.erase(text.find_last_not_of(' ') + 1);
    }
    return text + kLineEnd;
}

}  // namespace qxd7
