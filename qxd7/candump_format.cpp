/*
 * Converts frames to and from candump's log notation. For writing, to_candump picks the kind flag,
 * written() sets the digits and candump_line adds time and interface. For reading,
 * parse_candump_line takes the line apart and leaves the frame text to parse_frame, which
 * from_candump uses too. The parsing helpers report bad text by false or -1, and the two public
 * readers turn that into std::invalid_argument.
 */
#include "candump_format.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace qxd7 {

namespace {

constexpr std::uint32_t kStandardMask = 0x7FF;
constexpr std::uint32_t kExtendedMask = 0x1FFFFFFF;

// The kind flags of an identifier in the notation (SocketCAN's own).
constexpr std::uint32_t kExtendedFlag = 0x80000000;
constexpr std::uint32_t kErrorFlag = 0x20000000;

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
// The largest seconds part of a time: with any six-digit fraction, the time in
// microseconds still fits.
constexpr std::int64_t kMaxSeconds =
    (std::numeric_limits<std::int64_t>::max() - (kMicrosecondsPerSecond - 1)) / kMicrosecondsPerSecond;

// Writes exactly the given number of digits, highest first, and drops higher bits. For 0x1A and 3
// digits the shifts 8, 4 and 0 give 01A.
void append_hex(std::string& text, std::uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
}

// The number of digits tells a reader the kind: extended identifier 0x123 becomes 00000123,
// standard 0x123 becomes 123. The extended flag is therefore masked off, while the error flag
// stays in the text.
std::string written(std::uint32_t can_id, bool remote, const std::uint8_t* data, std::size_t length,
                    std::uint8_t remote_length) {
    std::string text;
    if ((can_id & (kErrorFlag | kExtendedFlag)) != 0) {
        append_hex(text, can_id & (kErrorFlag | kExtendedMask), 8);
    } else {
        append_hex(text, can_id & kStandardMask, 3);
    }
    text += '#';
    if (remote) {
        text += 'R';
        // A length left out here reads back as 0.
        if (remote_length >= 1 && remote_length <= 8) {
            text += static_cast<char>('0' + remote_length);
        }
        return text;
    }
    for (std::size_t i = 0; i < length; ++i) {
        append_hex(text, data[i], 2);
    }
    return text;
}

int nibble(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The caller must ensure that from + digits lies within text and that digits is at most 8, or high
// bits are lost. parse_frame does so by passing the position of the '#'.
bool parse_hex(const std::string& text, std::size_t from, std::size_t digits, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = from; i < from + digits; ++i) {
        int digit = nibble(text[i]);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// frame is reset first and may be partly filled when the result is false, so it counts only after
// true.
bool parse_frame(const std::string& text, Frame& frame) {
    frame = Frame{};
    std::size_t hash = text.find('#');
    // A text without '#' gives npos and fails here too.
    if (hash != 3 && hash != 8) {
        return false;
    }
    std::uint32_t can_id = 0;
    if (!parse_hex(text, 0, hash, can_id)) {
        return false;
    }
    // With 8 digits the top three bits decide: 20000004 is an error frame of class 4, 12345678 is
    // extended, 80000001 is refused.
    if (hash == 3) {
        if (can_id > kStandardMask) {
            return false;
        }
        frame.id = can_id;
    } else if ((can_id & ~kExtendedMask) == kErrorFlag) {
        frame.id = can_id & kExtendedMask;
        frame.flags = frame_kind::kError;
    } else if ((can_id & ~kExtendedMask) == 0) {
        frame.id = can_id;
        frame.flags = frame_kind::kExtended;
    } else {
        return false;
    }

    std::size_t at = hash + 1;
    if (at < text.size() && (text[at] == 'R' || text[at] == 'r')) {
        if (frame.flags == frame_kind::kError) {
            return false;
        }
        frame.flags |= frame_kind::kRemote;
        ++at;
        if (at < text.size()) {
            int length = nibble(text[at]);
            // The length digit must end the text: R4 passes, R44 and R9 fail.
            if (at + 1 != text.size() || length < 0 || length > 8) {
                return false;
            }
            frame.dlc = static_cast<std::uint8_t>(length);
        }
        return true;
    }
    while (at < text.size()) {
        if (text[at] == '.' && frame.dlc > 0) {
            ++at;
            continue;
        }
        // An unpaired last digit leaves low at -1, and a byte too many is refused before it could
        // be stored past the end of data. The second '#' of a CAN FD text fails here as well.
        int high = nibble(text[at]);
        int low = at + 1 < text.size() ? nibble(text[at + 1]) : -1;
        if (high < 0 || low < 0 || frame.dlc == frame.data.size()) {
            return false;
        }
        frame.data[frame.dlc++] = static_cast<std::uint8_t>(high << 4 | low);
        at += 2;
    }
    // text holds at least the '#', so back() is valid. 123# passes as a frame without bytes;
    // 123#11. fails.
    return text.back() != '.';
}

}  // namespace

std::string to_candump(const Frame& frame) {
    const std::size_t length = std::min<std::size_t>(frame.dlc, frame.data.size());
    const bool error = (frame.flags & frame_kind::kError) != 0;
    std::uint32_t kind = 0;
    // Error wins over extended and remote, because parse_frame accepts no R after an error
    // identifier.
    if (error) {
        kind = kErrorFlag;
    } else if ((frame.flags & frame_kind::kExtended) != 0) {
        kind = kExtendedFlag;
    }
    return written(frame.id | kind, !error && (frame.flags & frame_kind::kRemote) != 0, frame.data.data(), length,
                   frame.dlc);
}

Frame from_candump(const std::string& text) {
    Frame frame;
    if (!parse_frame(text, frame)) {
        throw std::invalid_argument("不是 candump 格式的报文：" + text);
    }
    return frame;
}

std::string candump_line(std::chrono::system_clock::time_point time, const std::string& interface_name,
                         const std::string& frame_text) {
    using std::chrono::microseconds;
    std::int64_t since_epoch = std::chrono::duration_cast<microseconds>(time.time_since_epoch()).count();
    std::int64_t seconds = since_epoch / kMicrosecondsPerSecond;
    std::int64_t fraction = since_epoch % kMicrosecondsPerSecond;
    // Division rounds toward zero, so a time before the epoch leaves a negative remainder: -1
    // microsecond gives 0 and -1, which become second -1 and fraction 999999.
    if (fraction < 0) {
        seconds -= 1;
        fraction += kMicrosecondsPerSecond;
    }
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "(%lld.%06lld) ", static_cast<long long>(seconds),
                  static_cast<long long>(fraction));
    return stamp + interface_name + " " + frame_text;
}

std::string CandumpTrace::line(const TracedFrame& frame) {
    return candump_line(frame.time, frame.interface_name, to_candump(frame.frame)) + "\n";
}

CandumpLine parse_candump_line(const std::string& line) {
    auto fail = [&line]() { return std::invalid_argument("不是 candump 格式的记录：" + line); };
    std::string text = line;
    // A carriage return is dropped only in front of a line feed; a lone one stays and makes
    // parse_frame fail.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
    // "(" seconds "." 6 digits ")"
    std::size_t close = text.find(") ");
    std::size_t dot = text.find('.');
    // These bounds demand at least one digit of seconds and exactly six after the dot: in
    // "(12.000345) " dot is 3 and close is 10.
    if (text.empty() || text[0] != '(' || close == std::string::npos || dot == std::string::npos || dot < 2 ||
        close != dot + 7) {
        throw fail();
    }
    CandumpLine result;
    std::int64_t seconds = 0;
    for (std::size_t i = 1; i < close; ++i) {
        if (i == dot) {
            continue;
        }
        if (text[i] < '0' || text[i] > '9') {
            throw fail();
        }
        const int digit = text[i] - '0';
        // Until the loop ends, result.microseconds holds just the fraction. The seconds are tested
        // before they are multiplied, so they never pass kMaxSeconds and the sum after the loop
        // cannot overflow.
        if (i > dot) {
            result.microseconds = result.microseconds * 10 + digit;
        } else if (seconds > (kMaxSeconds - digit) / 10) {
            throw fail();
        } else {
            seconds = seconds * 10 + digit;
        }
    }
    result.microseconds += seconds * kMicrosecondsPerSecond;

    std::size_t name_start = close + 2;
    std::size_t space = text.find(' ', name_start);
    // Exactly one space may follow the name's start, so any further word after the frame text
    // fails the line.
    if (space == std::string::npos || space == name_start || text.find(' ', space + 1) != std::string::npos) {
        throw fail();
    }
    result.interface_name = text.substr(name_start, space - name_start);
    if (!parse_frame(text.substr(space + 1), result.frame)) {
        throw fail();
    }
    return result;
}

}  // namespace qxd7
