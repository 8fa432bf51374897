// The front end's number parsing against an independent statement of its
// rules (number_reference.h): every accept and refuse, the value bit for bit,
// and the message of every refusal. The input is one text, any bytes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "number_reference.h"
#include "cli/number_parse.h"

namespace {

using qxd7_fuzz::DoubleVerdict;
using qxd7_fuzz::shown;

std::uint64_t bits(double value) {
    std::uint64_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

std::string hex_float(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// An exception's message as what() gives it: up to the first NUL.
void check_refusal_message(const std::invalid_argument& error, const std::string& prefix, const std::string& text) {
    std::string expected = prefix + text;
    FUZZ_CHECK(std::strcmp(error.what(), expected.c_str()) == 0,
               "message of '" + shown(text) + "' is '" + shown(error.what()) + "'");
}

void check_int(const std::string& text) {
    std::optional<int> expected = qxd7_fuzz::reference_int(text);
    try {
        int value = parse_int(text);
        FUZZ_CHECK(expected.has_value(), "parse_int accepted '" + shown(text) + "' as " + std::to_string(value));
        FUZZ_CHECK(value == *expected, "parse_int read '" + shown(text) + "' as " + std::to_string(value) +
                                           ", expected " + std::to_string(*expected));
    } catch (const std::invalid_argument& error) {
        FUZZ_CHECK(!expected.has_value(),
                   "parse_int refused '" + shown(text) + "', expected " + std::to_string(expected.value_or(0)));
        check_refusal_message(error, "无效整数：", text);
    }
    // Anything else that leaves parse_int ends the run as an uncaught
    // exception, which libFuzzer reports as a crash.
}

void check_double(const std::string& text) {
    DoubleVerdict expected = qxd7_fuzz::reference_double(text);
    FUZZ_CHECK(expected.kind != DoubleVerdict::unreadable,
               "the reference reader cannot read '" + shown(text) + "', which has a number's form");
    try {
        double value = parse_double(text);
        std::string said = "parse_double read '" + shown(text) + "' as " + hex_float(value);
        FUZZ_CHECK(std::isfinite(value), said + ", not finite");
        if (expected.kind == DoubleVerdict::underflow) {
            FUZZ_CHECK(std::fabs(value) <= std::numeric_limits<double>::min(), said + ", expected a tiny value");
            FUZZ_CHECK(!expected.value_known || bits(value) == bits(expected.value),
                       said + ", expected " + hex_float(expected.value));
        } else {
            FUZZ_CHECK(expected.kind == DoubleVerdict::accepted, said + ", expected a refusal");
            FUZZ_CHECK(bits(value) == bits(expected.value), said + ", expected " + hex_float(expected.value));
        }
    } catch (const std::invalid_argument& error) {
        FUZZ_CHECK(expected.kind != DoubleVerdict::accepted,
                   "parse_double refused '" + shown(text) + "', expected " + hex_float(expected.value));
        check_refusal_message(error, "无效数值：", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    check_int(text);
    check_double(text);
    return 0;
}
