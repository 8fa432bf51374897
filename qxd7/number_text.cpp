/*
 * Turns numbers into text using integer arithmetic, masked hexadecimal or the shortest round-trip
 * form.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qxd7 {

std::string fixed(double value, int decimals) {
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    // Rounding the magnitude sends halves away from zero: -1.25 with one decimal becomes 13 units
    // and prints as "-1.3". The sign depends on the rounded units, so -0.0004 with three decimals
    // prints "0.000".
    const double scaled = std::round(std::fabs(value) * static_cast<double>(scale));
    const auto units = static_cast<long long>(scaled);
    const char* sign = value < 0 && units != 0 ? "-" : "";
    char text[48];
    if (decimals == 0) {
        std::snprintf(text, sizeof text, "%s%lld", sign, units);
    } else {
        // The remainder is zero-padded to the number of decimals: 205 units at scale 100 print as
        // "2.05", not "2.5".
        std::snprintf(text, sizeof text, "%s%lld.%0*lld", sign, units / scale, decimals, units % scale);
    }
    return text;
}

std::string hex_byte(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value) & 0xFFu);
    return text;
}

std::string shortest(double value) {
    char text[40];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        // Negative zero also compares equal to 0 and is replaced, since "%.0f" would print it as
        // "-0".
        std::snprintf(text, sizeof text, "%.0f", value == 0 ? 0.0 : value);
        return text;
    }
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr);
}

}  // namespace qxd7
