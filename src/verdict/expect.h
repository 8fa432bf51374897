#pragma once

// expect: a script line that holds the last value of a measured name
// (measurement.h) against a limit, and fails the run when it is outside.
//   expect NAME LOW HIGH    a number within LOW..HIGH, both ends included;
//                           "-" leaves an end open
//   expect NAME = VALUE     a number equal by value (0 and 0x00 alike), or a
//                           text equal byte for byte
//   expect NAME ~ PATTERN   the value's text matches a glob: * any run of
//                           characters, ? one character
// A VALUE or PATTERN with blanks is written in double quotes; no other script
// word can be quoted.
#include <optional>
#include <stdexcept>
#include <string>

#include "qxd7/unit_fault.h"
#include "verdict/measurement.h"

struct Expectation {
    enum class Kind { range, equals, matches };
    std::string name;
    Kind kind = Kind::range;
    std::optional<double> low;   // range: nothing for an open end
    std::optional<double> high;
    std::string low_text;        // range: the limits as written, "-" for an open end
    std::string high_text;
    std::string expected;        // equals, matches: VALUE or PATTERN as written, without quotes
    std::optional<double> expected_number;  // equals on a number name
};

// Reads an expect line (trimmed, starting with the word expect). Throws
// std::invalid_argument for a line that is not one of the three forms, a
// name that no command measures ("未知的测量项：NAME"), a limit that is not a
// number, LOW above HIGH, or a range or number on a text name.
Expectation parse_expectation(const std::string& line);

// Whether measured (of expectation.name) holds. Numbers are compared as the
// measuring command printed them, so that a limit written as printed holds.
bool holds(const Expectation& expectation, const Measurement& measured);

// "NAME = V（范围 LOW～HIGH）", "NAME = V（应为 VALUE）" or "NAME = V（应匹配
// PATTERN）", V as the measuring command printed it.
std::string check_text(const Expectation& expectation, const Measurement& measured);

// The glob match of expect ~: * any run of characters, ? one UTF-8 character.
bool glob_match(const std::string& pattern, const std::string& text);

// The SN scanned from a unit's label is not the one its drive reports: the
// unit in the operator's hand is not the one on the bus. An error of that
// unit, not a fault it has.
class LabelMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An expect line whose value lies outside its limits: "检查未通过：" + check_text.
class CheckFailed : public qxd7::UnitFault {
public:
    using qxd7::UnitFault::UnitFault;
};
