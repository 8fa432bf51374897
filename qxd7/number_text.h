#pragma once

// How the program writes numbers in its texts: the same rules for the console,
// the messages and the recorded files, none of them depending on the locale.
#include <string>

namespace qxd7 {

// value rounded to `decimals` places (0..9), half away from zero, "." as the
// decimal point, "-" for negatives and never "-0"; no exponent, no grouping.
std::string fixed(double value, int decimals);

// A whole number below 1e15 as one ("2048", never "-0"); any other value as
// the shortest decimal that reads back as it ("15.004", "2.5e-06").
std::string shortest(double value);

// A status code byte as "0x" + two upper-case hex digits (its low 8 bits).
std::string hex_byte(int value);

}  // namespace qxd7
