#pragma once

// The connection options, which every command of the run shares.
#include <optional>
#include <string>

struct Connection {
    int id = 1;
    int timeout_ms = 1000;
    int channel = 0x51;
    int bitrate = 1000000;
    std::string dll_path;
    std::string interface_name = "can0";
    bool interface_given = false;
    std::optional<std::string> trace_path;
    bool dry_run = false;
    std::optional<std::string> result_path;  // --result: the JSON record of the run
    std::optional<std::string> junit_path;   // --junit: the same as JUnit XML
    std::optional<std::string> station;      // --station: the name in both; the host name by default
    // --operator, --part, --lot: written into both records as given.
    std::optional<std::string> operator_name;
    std::optional<std::string> part;
    std::optional<std::string> lot;

    bool recorded() const { return result_path || junit_path; }
};
