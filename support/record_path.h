#pragma once

// The names of a run's recording files: "{sn}" (the unit's serial number)
// and "{utc}" (the run's start) in a path, in its file name or in its folder
// parts, are filled in once the run knows them. A name so made never takes
// the place of a file that exists: the file goes to "NAME-2.EXT", "-3", …
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

namespace qxd7 {

// Whether path holds "{sn}" or "{utc}".
bool has_placeholder(const std::string& path);
bool has_sn_placeholder(const std::string& path);

// The serial number as one part of a file name that every file system takes
// alike: characters other than letters, digits, "-", "_" and "." become "_"
// (one for each UTF-8 character); nothing, or only dots, becomes "unknown";
// trailing dots, which Windows drops, become "_"; a name Windows reserves
// for a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any letter case,
// with any extension) gains a leading "_".
std::string safe_file_name_part(const std::string& text);

// path with "{sn}" as safe_file_name_part(sn) ("unknown" without one) and
// "{utc}" as the start, "20261231T110835.123Z".
std::string resolved_record_path(const std::string& path, const std::optional<std::string>& sn,
                                 std::chrono::system_clock::time_point start);

// The folder that must exist for path to be made: the folders before its
// first part that holds a placeholder ("." when there are none).
std::string fixed_folder(const std::string& path);

// Throws std::runtime_error(failure_message + "；" + the system's reason) unless a
// file can be made in fixed_folder(path), where the folders of path that hold
// a placeholder will be made.
void check_record_folder(const std::string& path, const std::string& failure_message);

// failure_message + "；" + the system's reason (system_error.h).
std::string with_cause(const std::string& failure_message, unsigned long code);
std::string with_cause(const std::string& failure_message, const std::error_code& error);

// Makes the folders above path (text_file::make_folders_above); throws
// std::runtime_error(with_cause(failure_message, …)) when one cannot be made.
void make_record_folders(const std::string& path, const std::string& failure_message);

// "NAME-n.EXT" for "NAME.EXT" (n from 2; a name without an extension, or
// one that starts with its only dot, gets "-n" at its end).
std::string numbered_path(const std::string& path, int n);

}  // namespace qxd7
