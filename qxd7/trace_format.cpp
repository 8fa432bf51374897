#include "trace_format.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "asc_format.h"
#include "candump_format.h"
#include "trc_format.h"

namespace qxd7 {

namespace {

bool ends_with_extension(const std::string& path, const char* extension) {
    const std::string wanted(extension);
    if (path.size() < wanted.size()) {
        return false;
    }
    return std::equal(wanted.begin(), wanted.end(), path.end() - static_cast<std::ptrdiff_t>(wanted.size()),
                      [](char a, char b) {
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
    using namespace std::chrono;
    const std::int64_t since_epoch = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::int64_t seconds = since_epoch / 1000000;
    std::int64_t fraction = since_epoch % 1000000;
    if (fraction < 0) {
        seconds -= 1;
        fraction += 1000000;
    }
    const auto whole = static_cast<std::time_t>(seconds);
    LocalTime local;
    local.microsecond = static_cast<int>(fraction);
    // The program reads the local time in one thread only.
    if (const std::tm* parts = std::localtime(&whole)) {
        local.year = parts->tm_year + 1900;
        local.month = parts->tm_mon + 1;
        local.day = parts->tm_mday;
        local.weekday = parts->tm_wday;
        local.hour = parts->tm_hour;
        local.minute = parts->tm_min;
        local.second = parts->tm_sec;
    }
    return local;
}

std::int64_t microseconds_since(std::chrono::system_clock::time_point start,
                                std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return std::max<std::int64_t>(0, duration_cast<microseconds>(time - start).count());
}

std::size_t shown_length(const Frame& frame) {
    return std::min<std::size_t>(frame.dlc, frame.data.size());
}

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
