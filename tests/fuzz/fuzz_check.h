#pragma once

// The one way a fuzz target reports a finding: the broken rule on standard
// error, then abort(), which libFuzzer records as a crash with its input.
// Unlike assert() it stays on in optimised builds.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qxd7_fuzz {

[[noreturn]] inline void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "\n%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
    std::abort();
}

// A text with every byte outside printable ASCII written as \xNN, for
// messages about inputs that may hold any byte.
inline std::string shown(const std::string& text) {
    std::string out;
    char buffer[8];
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

}  // namespace qxd7_fuzz

#define FUZZ_CHECK(condition, what)                                \
    do {                                                           \
        if (!(condition)) {                                        \
            ::qxd7_fuzz::fail(__FILE__, __LINE__, (what));         \
        }                                                          \
    } while (false)
