#pragma once

#include <string>
#include <vector>

// The defaults of the command options, shared by the Command record, the
// menu's prompts and the usage text.
namespace command_defaults {
constexpr int kSpeed = 2000;       // 0.001 stroke per second
constexpr int kCurrent = 800;      // mA
constexpr int kCount = 20;         // status queries of watch
constexpr double kInterval = 0.1;  // seconds between the starts of two queries
// The interval as the menu and the usage text write it.
constexpr const char* kIntervalText = "0.1";
}  // namespace command_defaults

// One command, as a script word list or a menu choice gives it.
struct Command {
    std::string name = "shell";
    std::string mode = "psc";
    int position = 0;
    int speed = command_defaults::kSpeed;
    int current = command_defaults::kCurrent;
    int pwm = 0;
    int count = command_defaults::kCount;
    double interval = command_defaults::kInterval;
};

bool is_command_word(const std::string& word);

// Reads a command from its words (the command line after the connection
// options, or a line typed at the menu). No words: the menu ("shell").
// Throws std::invalid_argument with the message to show.
Command parse_command(const std::vector<std::string>& words);
