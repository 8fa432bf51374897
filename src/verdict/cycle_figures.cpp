#include "verdict/cycle_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void RunningFigures::add(double value) {
    if (n_ == 0) {
        min_ = max_ = first_ = value;
    }
    ++n_;
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
    last_ = value;
    // Taken from the first value, so that a drift far from zero keeps its digits.
    const double shifted = value - first_;
    const double delta = shifted - mean_;
    mean_ += delta / static_cast<double>(n_);
    m2_ += delta * (shifted - mean_);
}

double RunningFigures::sd() const {
    return n_ < 2 ? 0 : std::sqrt(m2_ / static_cast<double>(n_ - 1));
}

void ValueFigures::add(const Measurement& measured) {
    if (const std::optional<double> number = printed_number(measured)) {
        numbers.add(*number);
        return;
    }
    if (text_n++ == 0) {
        first_text = measured.text;
    }
    last_text = measured.text;
}

std::optional<double> printed_number(const Measurement& measured) {
    if (!std::holds_alternative<double>(measured.value)) {
        return std::nullopt;
    }
    // strtod reads the status code's "0x10" as hexadecimal too.
    return std::strtod(measured.text.c_str(), nullptr);
}
