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
