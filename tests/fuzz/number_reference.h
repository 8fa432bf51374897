#pragma once

// The rules by which the program reads a number a person typed, written out
// a second time from their description and without strtoll or strtod, so
// that a fuzz target can hold the real parser against them.
//
// Integers: decimal, or hexadecimal when the text itself starts with an
// optional sign and "0x" or "0X"; a leading zero never means octal. The C
// blanks may come first (only in decimal: a blank hides the prefix), then an
// optional sign, then at least one digit, and nothing after the digits.
//
// Real numbers: what strtod reads, over the whole text: C blanks, an optional
// sign, then a decimal number (digits with an optional point and fraction, at
// least one digit, an optional exponent e/E) or a hexadecimal one ("0x"/"0X",
// hex digits with an optional point, at least one digit, an optional binary
// exponent p/P); the words inf, infinity and nan are read but never finite,
// so they are refused like anything else that is not a finite number.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace qxd7_fuzz {

inline bool is_c_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

inline bool starts_with_hex_prefix(const std::string& text, std::size_t at) {
    return text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// The whole text as a 64-bit integer by the rule above, or nothing when it is
// not one (no digit, anything after the digits, or outside the 64-bit range).
inline std::optional<long long> reference_integer(const std::string& text) {
    std::size_t sign_length = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    bool hex = starts_with_hex_prefix(text, sign_length);
    std::size_t i = 0;
    if (!hex) {
        while (i < text.size() && is_c_blank(text[i])) {
            ++i;
        }
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (hex) {
        i += 2;  // the prefix, which hex was chosen by
    }
    const unsigned base = hex ? 16 : 10;
    // The magnitude saturates just above 2^63, which is all that the range
    // test needs.
    const std::uint64_t limit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        int digit = hex ? hex_digit_value(text[i]) : (is_decimal_digit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) {
            return std::nullopt;  // a character after or instead of the digits
        }
        if (magnitude <= limit) {
            bool fits = magnitude <= (limit - static_cast<unsigned>(digit)) / base;
            magnitude = fits ? magnitude * base + static_cast<unsigned>(digit) : limit + 1;
        }
    }
    if (digits == 0 || magnitude > (negative ? limit : limit - 1)) {
        return std::nullopt;
    }
    if (negative) {
        return magnitude == limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    }
    return static_cast<long long>(magnitude);
}

// parse_int's rule: the 64-bit reading, then the int range.
inline std::optional<int> reference_int(const std::string& text) {
    std::optional<long long> value = reference_integer(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// parse_double's rule. Its one freedom: a value that underflows (smaller in
// magnitude than the smallest normal double, but not an exact zero) may be
// refused or accepted, as the platform's strtod reports the range.
struct DoubleVerdict {
    // unreadable: the text has a number's form but the second reader refused
    // it, a fault of this reference or of that reader.
    enum Kind { refused, accepted, underflow, unreadable } kind = refused;
    double value = 0;           // accepted; underflow when value_known
    bool value_known = false;   // underflow: the correctly rounded value is known
};

namespace detail {

// Length of the digits-with-optional-point part starting at i, or 0 when it
// holds no digit; counts the digits and whether any is non-zero.
inline std::size_t mantissa_length(const std::string& text, std::size_t i, bool hex, bool& nonzero) {
    std::size_t start = i;
    std::size_t digits = 0;
    bool point = false;
    nonzero = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        bool digit = hex ? hex_digit_value(c) >= 0 : is_decimal_digit(c);
        if (digit) {
            ++digits;
            nonzero = nonzero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return digits == 0 ? 0 : i - start;
}

// Length of an exponent ([eE] or [pP], optional sign, decimal digits) at i,
// or 0 when there is none there.
inline std::size_t exponent_length(const std::string& text, std::size_t i, bool hex) {
    if (i >= text.size()) {
        return 0;
    }
    char mark = text[i];
    if (hex ? (mark != 'p' && mark != 'P') : (mark != 'e' && mark != 'E')) {
        return 0;
    }
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
        ++j;
    }
    std::size_t digits_start = j;
    while (j < text.size() && is_decimal_digit(text[j])) {
        ++j;
    }
    return j == digits_start ? 0 : j - i;
}

}  // namespace detail

inline DoubleVerdict reference_double(const std::string& text) {
    DoubleVerdict verdict;
    std::size_t i = 0;
    while (i < text.size() && is_c_blank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex mantissa follows; otherwise the
    // number is the 0 alone and the x is left over.
    bool nonzero = false;
    bool hex = false;
    std::size_t body = i;
    std::size_t mantissa = 0;
    if (starts_with_hex_prefix(text, i)) {
        mantissa = detail::mantissa_length(text, i + 2, true, nonzero);
        if (mantissa != 0) {
            hex = true;
            body = i + 2;
        }
    }
    if (!hex) {
        mantissa = detail::mantissa_length(text, i, false, nonzero);
        if (mantissa == 0) {
            return verdict;  // no number at all (inf and nan included)
        }
    }
    std::size_t end = body + mantissa;
    end += detail::exponent_length(text, end, hex);
    if (end != text.size()) {
        return verdict;  // something after the number
    }

    // The value, by the standard library's other reader, which has its own
    // correctly rounding conversion: it takes no blanks, no sign and, for
    // hexadecimal, no prefix.
    double magnitude = 0;
    auto result = std::from_chars(text.data() + body, text.data() + end, magnitude,
                                  hex ? std::chars_format::hex : std::chars_format::general);
    bool read_whole = result.ptr == text.data() + end;
    if (result.ec == std::errc::result_out_of_range && read_whole) {
        // Overflow (refused) or underflow (free); an accepted value then has
        // to be a tiny one, which the comparison checks.
        verdict.kind = DoubleVerdict::underflow;
        return verdict;
    }
    if (result.ec != std::errc() || !read_whole) {
        verdict.kind = DoubleVerdict::unreadable;
        return verdict;
    }
    double value = negative ? -magnitude : magnitude;
    if (!std::isfinite(value)) {
        return verdict;
    }
    verdict.value = value;
    verdict.value_known = true;
    bool tiny = std::fabs(value) <= std::numeric_limits<double>::min();
    verdict.kind = nonzero && tiny ? DoubleVerdict::underflow : DoubleVerdict::accepted;
    return verdict;
}

}  // namespace qxd7_fuzz
