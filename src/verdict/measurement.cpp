/*
 * One table drives this code: a row ties a measured name to its unit, the rule for its text and
 * the commands that yield it. Making a measurement finds the row by name and formats the value by
 * its rule, while the queries read the same rows without changing them. A command becomes a set of
 * bits that is matched against each row's bits. A row's position also serves as a compact index,
 * from which the same measurement can be made again.
 */
#include "verdict/measurement.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "qxd7/number_text.h"

namespace {

enum class Shown { thousandths, integer, status_code, text };

// The commands that measure a name, as bits.
constexpr unsigned kRead = 1u << 0;
constexpr unsigned kWatch = 1u << 1;
constexpr unsigned kWaitedMove = 1u << 2;  // move-mm, move-raw with --wait
constexpr unsigned kSn = 1u << 3;
constexpr unsigned kVersion = 1u << 4;
constexpr unsigned kScan = 1u << 5;
constexpr unsigned kStatusReaders = kRead | kWatch | kWaitedMove;

struct MeasuredName {
    const char* name;
    const char* unit;
    Shown shown;
    // Several command bits may be set; a row belongs to a command when the two share a bit.
    unsigned by;
};

// In the order a command hands its measurements back.
const MeasuredName kNames[] = {
    {"position_mm", "mm", Shown::thousandths, kStatusReaders},
    {"position_raw", "raw", Shown::integer, kStatusReaders},
    {"speed", "行程/s", Shown::thousandths, kStatusReaders},
    {"current_ma", "mA", Shown::integer, kStatusReaders},
    {"status", "", Shown::status_code, kStatusReaders},
    {"current_ma_peak", "mA", Shown::integer, kWatch | kWaitedMove},
    {"position_mm_min", "mm", Shown::thousandths, kWatch | kWaitedMove},
    {"position_mm_max", "mm", Shown::thousandths, kWatch | kWaitedMove},
    {"arrival_s", "s", Shown::thousandths, kWaitedMove},
    {"sn", "", Shown::text, kSn},
    {"version", "", Shown::text, kVersion},
    {"drive_count", "", Shown::integer, kScan},
    {"drive_ids", "", Shown::text, kScan},
};

// A command that measures nothing gives 0, which shares no bit with a row, so measured_names()
// returns an empty list for it.
unsigned measuring(const Command& command) {
    const std::string& word = command.name;
    if (word == "move-mm" || word == "move-raw") {
        return command.wait > 0 ? kWaitedMove : 0;
    }
    const std::pair<const char*, unsigned> words[] = {
        {"read", kRead}, {"watch", kWatch}, {"sn", kSn}, {"version", kVersion}, {"scan", kScan}};
    for (const auto& [known, by] : words) {
        if (word == known) {
            return by;
        }
    }
    return 0;
}

const MeasuredName* find(const std::string& name) {
    for (const MeasuredName& known : kNames) {
        if (name == known.name) {
            return &known;
        }
    }
    return nullptr;
}

// The kind must match as well as the name: a number for "sn" is refused just like a name that is
// not in the table.
const MeasuredName& entry(const std::string& name, bool text) {
    const MeasuredName* known = find(name);
    if (known == nullptr || (known->shown == Shown::text) != text) {
        throw std::invalid_argument("未知的测量项：" + name);
    }
    return *known;
}

// By these rules a position of 15.0042 becomes "15.004" and a current of 120.0 becomes "120".
std::string shown(Shown rule, double value) {
    switch (rule) {
    case Shown::thousandths:
        return qxd7::fixed(value, 3);
    case Shown::status_code:
        // Rounded rather than cut off, so a code held as a double just under a whole number keeps
        // its value.
        return qxd7::hex_byte(static_cast<int>(std::lround(value)));
    default:
        return qxd7::fixed(value, 0);
    }
}

}  // namespace

Measurement number_measurement(const std::string& name, double value) {
    const MeasuredName& known = entry(name, false);
    return {name, value, known.unit, shown(known.shown, value)};
}

Measurement text_measurement(const std::string& name, const std::string& text) {
    return {name, text, entry(name, true).unit, text};
}

std::vector<std::string> measured_names(const Command& command) {
    const unsigned by = measuring(command);
    std::vector<std::string> names;
    for (const MeasuredName& known : kNames) {
        if ((known.by & by) != 0) {
            names.push_back(known.name);
        }
    }
    return names;
}

std::optional<std::string> measured_unit(const std::string& name) {
    const MeasuredName* known = find(name);
    if (known == nullptr) {
        return std::nullopt;
    }
    return std::string(known->unit);
}

// Relies on kRead standing only on the rows of a status reply; a row given that bit counts as
// drive state.
bool is_drive_state_name(const std::string& name) {
    const MeasuredName* known = find(name);
    return known != nullptr && (known->by & kRead) != 0;
}

bool is_text_name(const std::string& name) {
    const MeasuredName* known = find(name);
    return known != nullptr && known->shown == Shown::text;
}

std::optional<std::size_t> measured_name_index(const std::string& name) {
    const MeasuredName* known = find(name);
    if (known == nullptr) {
        return std::nullopt;
    }
    // The distance from the table's start, so "speed" gives 2. Moving rows changes these indexes
    // and the order of measured_names().
    return static_cast<std::size_t>(known - kNames);
}

// The index is not checked: it must come from measured_name_index().
Measurement indexed_measurement(std::size_t index, double number) {
    const MeasuredName& known = kNames[index];
    return {known.name, number, known.unit, shown(known.shown, number)};
}
