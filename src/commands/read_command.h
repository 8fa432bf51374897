#pragma once

#include <string>

#include "commands/command_context.h"
#include "verdict/measurement.h"

// read, sn, version (name): one read of the drive, printed as its status line,
// as "设备 SN：" + the serial number, or as "设备版本：" + the version text, and
// flushed; returns what it read (measurement.h). The failures of the read pass
// unchanged. A dry run previews the requests of the read and prints the
// preview notice.
Measurements read_command(const CommandContext& context, const std::string& name);

// The opening read of a recorded run, name "sn" or "version": printed as
// read_command prints it, and its text returned. A stop (context.interrupted)
// ends it before its next request: the line is ended and qxd7::Interrupted
// thrown, and nothing more is sent.
std::string read_unit(const CommandContext& context, const std::string& name);
