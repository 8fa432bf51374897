#pragma once

// Rounding without the maths library: on Linux the program then needs no
// libm.so, whose loading is a measurable part of every start.

namespace qxd7 {

// The nearest whole number, halves away from zero, as std::lround gives it.
// For values within ±2^52 (every caller range-checks first).
constexpr long long rounded(double value) {
    const auto whole = static_cast<long long>(value);  // toward zero
    const double rest = value - static_cast<double>(whole);  // exact in that range
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

}  // namespace qxd7
