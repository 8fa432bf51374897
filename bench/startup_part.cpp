// startup_part: an empty process that sets up one more part of what
// qxd7_demo's start has, for scripts/bench.sh to price each part by the
// difference between two of them. Built once per part (STARTUP_PART):
//   0  the C++ runtime linked in (static libstdc++), nothing used
//   1  and libm loaded, as qxd7_demo has it (libstdc++'s std::to_chars
//      of a double needs its fegetround)
//   2  and the classic locale, which any string stream builds
//   3  and the standard streams (std::ios_base::Init, std::cout)
// bench/startup_floor.c is the same empty process in C.

#include <charconv>
#include <cstdio>

#if STARTUP_PART >= 2
#include <sstream>
#endif
#if STARTUP_PART >= 3
#include <iostream>
#endif

int main([[maybe_unused]] int argc, char**) {
#if STARTUP_PART >= 1
    char text[32];
    std::to_chars(text, text + sizeof text, static_cast<double>(argc), std::chars_format::general);
#endif
#if STARTUP_PART >= 2
    std::ostringstream stream;
    stream << argc;
#endif
#if STARTUP_PART >= 3
    std::cout << std::flush;
#endif
    return 0;
}
