// The simulated drive's settings text, and a drive built from it. The
// settings are held against their rules item by item: numbers read as the
// program reads its own (number_reference.h) within each key's range, the
// flag silent with no value or 1, the fault words, free texts, the wear in
// plain decimal; the whole text
// is accepted when every item is, and the last item of a key wins. Nothing
// but std::invalid_argument may leave parse(). A drive built from accepted
// settings then hears a few fuzzed frames and must send only classic frames
// of at most 8 bytes.
//
// Input: the settings text up to the first line feed (and up to a NUL, which
// neither an environment variable nor a command-line word can carry); after
// the line feed, frame records of 12 bytes: time step (x 10 ms), identifier
// (even: the drive's ID; odd: byte >> 1), dlc, kind (odd: a report, a frame
// that is not a data frame), 8 data bytes.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "number_reference.h"
#include "qxd7/frame.h"
#include "sim/drive.h"
#include "sim/drive_settings.h"

namespace {

using qxd7_fuzz::shown;
using qxd7sim::DriveSettings;

std::optional<long long> number(const std::string& value, long long min, long long max) {
    std::optional<long long> read = qxd7_fuzz::reference_integer(value);
    if (!read || *read < min || *read > max) {
        return std::nullopt;
    }
    return read;
}

// A percentage in plain decimal: an optional '+', digits with at most one
// '.' among them (at least one digit), 0..100.
std::optional<double> percent(const std::string& value) {
    std::size_t at = !value.empty() && value[0] == '+' ? 1 : 0;
    int digits = 0;
    int points = 0;
    for (std::size_t i = at; i < value.size(); ++i) {
        if (value[i] >= '0' && value[i] <= '9') {
            ++digits;
        } else if (value[i] == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) {
        return std::nullopt;
    }
    double read = std::strtod(value.c_str() + at, nullptr);
    return read <= 100 ? std::optional<double>(read) : std::nullopt;
}

// Applies one non-empty item to settings by the rules; false when the item
// is refused.
bool apply(const std::string& item, DriveSettings& settings) {
    std::size_t equals = item.find('=');
    bool has_value = equals != std::string::npos;
    std::string key = item.substr(0, equals);
    std::string value = has_value ? item.substr(equals + 1) : "";
    auto set_int = [&value](int& field, long long min, long long max) {
        auto read = number(value, min, max);
        if (read) {
            field = static_cast<int>(*read);
        }
        return read.has_value();
    };
    auto set_count = [&value](long long& field) {
        auto read = number(value, 0, std::numeric_limits<long long>::max());
        if (read) {
            field = *read;
        }
        return read.has_value();
    };
    auto set_status = [&value](std::uint32_t& field) {
        auto read = number(value, 0, 0xFFFFFFFFLL);
        if (read) {
            field = static_cast<std::uint32_t>(*read);
        }
        return read.has_value();
    };
    if (key == "id") {
        // "none", or a comma-separated list of distinct IDs 1..127.
        settings.ids.clear();
        if (value == "none") {
            return true;
        }
        for (std::size_t from = 0;;) {
            std::size_t comma = value.find(',', from);
            auto read = number(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from), 1, 127);
            if (!read) {
                return false;
            }
            for (int earlier : settings.ids) {
                if (earlier == *read) {
                    return false;
                }
            }
            settings.ids.push_back(static_cast<int>(*read));
            if (comma == std::string::npos) {
                return true;
            }
            from = comma + 1;
        }
    }
    if (key == "stuck") {
        settings.stuck = true;
        return !has_value || value == "1";
    }
    if (key == "move_fault") {
        return set_int(settings.move_fault, 0, 255);
    }
    if (key == "overshoot") {
        return set_int(settings.overshoot, 0, 4095);
    }
    if (key == "wear") {
        auto read = percent(value);
        if (read) {
            settings.wear_percent = *read;
        }
        return read.has_value();
    }
    if (key == "fault_at_move") {
        return set_count(settings.fault_at_move);
    }
    if (key == "delay") {
        return set_int(settings.delay_ms, 0, 3600000);
    }
    if (key == "silent") {
        settings.silent = true;
        return !has_value || value == "1";
    }
    if (key == "position") {
        return set_int(settings.position, 0, 4095);
    }
    if (key == "fault") {
        return set_int(settings.fault, 0, 255);
    }
    if (key == "sn") {
        settings.serial = value;
        return true;
    }
    if (key == "version") {
        settings.version = value;
        return true;
    }
    if (key == "version_first") {
        return set_int(settings.version_first, 0, 127);
    }
    if (key == "version_fault") {
        settings.version_fault = value;
        return value == "gap" || value == "repeat" || value == "long" || value == "long_last";
    }
    if (key == "foreign") {
        return set_int(settings.foreign, 0, 100000);
    }
    if (key == "pending") {
        return set_int(settings.pending, 0, 100000);
    }
    if (key == "init_status") {
        return set_status(settings.initialize_status);
    }
    if (key == "read_status") {
        return set_status(settings.read_status);
    }
    if (key == "write_status") {
        return set_status(settings.write_status);
    }
    if (key == "log") {
        settings.log = value;
        return true;
    }
    if (key == "plug") {
        settings.plug = value;
        return !value.empty();
    }
    if (key == "alone") {
        return set_int(settings.alone, 0, 100000);
    }
    return false;
}

// The settings the text must give, or the first refused item.
struct Expected {
    std::optional<DriveSettings> settings;
    std::string refused_key;
};

Expected expected_settings(const std::string& text) {
    DriveSettings settings;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = text.substr(start, end - start);
        start = end + 1;
        if (!item.empty() && !apply(item, settings)) {
            return {std::nullopt, item.substr(0, item.find('='))};
        }
    }
    return {settings, {}};
}

void check_same(const DriveSettings& got, const DriveSettings& want, const std::string& text) {
    auto field = [&text](bool same, const char* name) {
        FUZZ_CHECK(same, std::string("setting ") + name + " read wrongly from '" + shown(text) + "'");
    };
    field(got.ids == want.ids, "id");
    field(got.stuck == want.stuck, "stuck");
    field(got.move_fault == want.move_fault, "move_fault");
    field(got.overshoot == want.overshoot, "overshoot");
    field(got.wear_percent == want.wear_percent, "wear");
    field(got.fault_at_move == want.fault_at_move, "fault_at_move");
    field(got.delay_ms == want.delay_ms, "delay");
    field(got.silent == want.silent, "silent");
    field(got.position == want.position, "position");
    field(got.fault == want.fault, "fault");
    field(got.serial == want.serial, "sn");
    field(got.version == want.version, "version");
    field(got.version_first == want.version_first, "version_first");
    field(got.version_fault == want.version_fault, "version_fault");
    field(got.foreign == want.foreign, "foreign");
    field(got.pending == want.pending, "pending");
    field(got.initialize_status == want.initialize_status, "init_status");
    field(got.read_status == want.read_status, "read_status");
    field(got.write_status == want.write_status, "write_status");
    field(got.log == want.log, "log");
    field(got.plug == want.plug, "plug");
    field(got.alone == want.alone, "alone");
}

// Takes every frame the drive has queued and checks that a transport could
// carry it.
void drain(qxd7sim::Drive& drive, qxd7sim::Drive::Clock::time_point now) {
    qxd7sim::Drive::Clock::time_point due;
    while (drive.next_due(due)) {
        if (due > now) {
            return;
        }
        qxd7::Frame frame{};
        FUZZ_CHECK(drive.take_due(frame, now), "a frame due now was not given");
        FUZZ_CHECK(frame.dlc >= 1 && frame.dlc <= 8, "the drive sent a frame of dlc " + std::to_string(frame.dlc));
        FUZZ_CHECK(frame.flags != 0 || frame.id <= 0x7FF,
                   "the drive sent a data frame on identifier " + std::to_string(frame.id));
    }
}

void hear_frames(DriveSettings settings, const std::uint8_t* data, std::size_t size) {
    // Every heard frame queues the foreign and pending frames once more: a few
    // are enough to cover them.
    settings.foreign = std::min(settings.foreign, 4);
    settings.pending = std::min(settings.pending, 4);
    using Clock = qxd7sim::Drive::Clock;
    Clock::time_point now{std::chrono::hours(1)};
    const int id = settings.ids.empty() ? 1 : settings.ids.front();
    qxd7sim::Drive drive(id, settings, now);
    drain(drive, now);
    constexpr std::size_t kRecord = 12;
    for (std::size_t at = 0; at + kRecord <= size && at < 16 * kRecord; at += kRecord) {
        const std::uint8_t* record = data + at;
        now += std::chrono::milliseconds(10 * record[0]);
        qxd7::Frame frame{};
        frame.id = (record[1] & 1) == 0 ? static_cast<std::uint32_t>(id) : record[1] >> 1u;
        frame.dlc = record[2];
        frame.flags = (record[3] & 1) != 0 ? qxd7::frame_kind::kError : 0;
        std::memcpy(frame.data.data(), record + 4, frame.data.size());
        drive.hear(frame, now);
        // Half the records let the replies come out, the other half let them
        // pile up behind the next request.
        if ((record[3] & 2) != 0) {
            drain(drive, now + std::chrono::milliseconds(settings.delay_ms));
        }
    }
    drain(drive, Clock::time_point::max());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    const char* line_end = static_cast<const char*>(std::memchr(begin, '\n', size));
    std::size_t line = line_end ? static_cast<std::size_t>(line_end - begin) : size;
    std::string text(begin, ::strnlen(begin, line));

    Expected expected = expected_settings(text);
    DriveSettings settings;
    try {
        settings = DriveSettings::parse(text);
    } catch (const std::invalid_argument& error) {
        FUZZ_CHECK(!expected.settings, "'" + shown(text) + "' refused: " + shown(error.what()));
        FUZZ_CHECK(std::strstr(error.what(), expected.refused_key.c_str()) != nullptr,
                   "the refusal '" + shown(error.what()) + "' does not name " + shown(expected.refused_key));
        return 0;
    }
    FUZZ_CHECK(expected.settings.has_value(),
               "'" + shown(text) + "' accepted, but its item " + shown(expected.refused_key) + " is bad");
    check_same(settings, *expected.settings, text);
    std::size_t rest = line_end ? line + 1 : size;
    hear_frames(settings, data + rest, size - rest);
    return 0;
}
