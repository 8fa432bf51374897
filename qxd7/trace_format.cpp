/*
 * Picks a trace writer by file extension and holds the time and hex helpers for the writers.
 */
#include "trace_format.h"

#include <algorithm>
#include <cctype>

#include "asc_format.h"
#include "candump_format.h"
#include "trc_format.h"

namespace qxd7 {

namespace {

// Only the path's characters are lowered, so extension must be given in lower case: "RUN.TRC" then
// matches ".trc".
bool ends_with_extension(const std::string& path, const char* extension) {
    const std::string wanted(extension);
    if (path.size() < wanted.size()) {
        return false;
    }
    return std::equal(wanted.begin(), wanted.end(), path.end() - static_cast<std::ptrdiff_t>(wanted.size()),
                      [](char a, char b) {
                          // The cast matters for UTF-8 bytes above 0x7F: tolower is undefined for
                          // a negative char other than EOF.
                          return a == std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

std::unique_ptr<TraceFormat> trace_format_for(const std::string& path) {
    if (ends_with_extension(path, ".trc")) {
        return std::make_unique<TrcTrace>();
    }
    if (ends_with_extension(path, ".asc")) {
        return std::make_unique<AscTrace>();
    }
    return std::make_unique<CandumpTrace>();
}

LocalTime local_time(std::chrono::system_clock::time_point time) {
    // A time without a calendar value gives a default LocalTime, so a header can still be written.
    return local_calendar(time).value_or(LocalTime{});
}

std::int64_t microseconds_since(std::chrono::system_clock::time_point start,
                                std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return std::max<std::int64_t>(0, duration_cast<microseconds>(time - start).count());
}

std::size_t shown_length(const Frame& frame) {
    return std::min<std::size_t>(frame.dlc, frame.data.size());
}

// count must not exceed the size of frame.data, as nothing here checks it; shown_length() gives a
// count that fits.
std::string spaced_bytes(const Frame& frame, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += kDigits[frame.data[i] >> 4];
        text += kDigits[frame.data[i] & 0xF];
    }
    return text;
}

}  // namespace qxd7
