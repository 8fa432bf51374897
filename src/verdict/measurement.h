#pragma once

// What a command measured: a few named values that execute() hands back, so
// that a script can hold them against limits. Nothing prints them; the
// command's own lines stay as they are, and each text here is the value as
// those lines print it.
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"

struct Measurement {
    std::string name;
    std::variant<double, std::string> value;  // a number, or a text (sn, version, drive_ids)
    std::string unit;                         // "" when the value has none
    // As printed: 3 decimals for mm, 行程/s and s; an integer for raw
    // values, currents and counts; 0xNN for a status code; a text as it is.
    std::string text;
};

using Measurements = std::vector<Measurement>;

// The names, their units and who measures them:
//   read, and the last sample of watch and of a move with --wait:
//     position_mm (mm), position_raw (raw), speed (行程/s: the status
//     line's value, not the drive's raw field of 0.001 行程/s),
//     current_ma (mA), status (no unit, 0xNN);
//   watch and a move with --wait, over all their samples: current_ma_peak
//     (mA, the largest absolute current), position_mm_min, position_mm_max
//     (mm); a move with --wait also arrival_s (s, the T of "已到达目标位置，
//     用时 T 秒");
//   sn: sn; version: version (the texts after "设备 SN：" and "设备版本：");
//   scan: drive_count, drive_ids (the IDs found, in order: "3,7,20").
// A dry run measures nothing, and neither does a command that stops before
// its first reply (Ctrl+C).

// A value of a name of the table, with the name's unit and its text by the
// name's rule. Throws std::invalid_argument "未知的测量项：" + name for a
// name that is not in the table or that holds the other kind of value.
Measurement number_measurement(const std::string& name, double value);
Measurement text_measurement(const std::string& name, const std::string& text);

// The names command can measure, in the order it hands them back: those of
// its word, none for a move without --wait.
std::vector<std::string> measured_names(const Command& command);

// The unit of a measured name ("" for none); nothing for a name that no
// command measures.
std::optional<std::string> measured_unit(const std::string& name);

// Whether a measured name holds the drive's present state, one value of a
// status reply (position_mm, position_raw, speed, current_ma, status): a
// command to the drive makes such a value stale. The extremes, peaks and
// arrival of a run of samples describe that run, and texts and scan results
// do not change with a command, so they stay valid.
bool is_drive_state_name(const std::string& name);

// Whether a measured name holds a text (sn, version, drive_ids) rather than a
// number; false for a name that no command measures.
bool is_text_name(const std::string& name);

// The place of a measured name in the table above, so that a long record can
// keep a number and a small index in place of the name and its texts; nothing
// for a name that no command measures.
std::optional<std::size_t> measured_name_index(const std::string& name);
// number under the name at index, as number_measurement makes it.
Measurement indexed_measurement(std::size_t index, double number);
