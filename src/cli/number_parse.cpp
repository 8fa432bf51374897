/*
 * Reads a whole text as an int or a finite double with strtoll and strtod, and answers every
 * rejection with std::invalid_argument carrying the text.
 */
#include "cli/number_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

int parse_int(const std::string& text) {
    std::size_t prefix = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // The base is set by hand because base 0 would read "010" as octal 8; here it gives 10, and
    // "-0x10" gives -16.
    bool hex = text.size() >= prefix + 2 && text[prefix] == '0' && (text[prefix + 1] == 'x' || text[prefix + 1] == 'X');
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(begin, &end, hex ? 16 : 10);
    // Comparing with the full size also refuses a text with a NUL inside, where strtoll stops
    // early.
    if (end == begin || errno == ERANGE || end != begin + text.size() ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw std::invalid_argument("无效整数：" + text);
    }
    return static_cast<int>(value);
}

double parse_double(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    // "inf" and "nan" parse without ERANGE, so isfinite has to turn them away.
    if (end == begin || errno == ERANGE || end != begin + text.size() || !std::isfinite(value)) {
        throw std::invalid_argument("无效数值：" + text);
    }
    return value;
}
