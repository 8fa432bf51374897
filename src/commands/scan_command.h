#pragma once

#include "cli/command.h"
#include "commands/command_context.h"
#include "verdict/measurement.h"

// scan: asks every ID of command.scan_from..scan_to for its status at once
// (qxd7::scan) and prints "ID N：" + the status line of each drive that
// answered, in ID order, then "共发现 N 台设备". No answer: std::runtime_error
// "未发现任何设备（ID from～to）". A dry run previews every request and prints
// the preview notice. Each line is flushed (flush_output). Returns
// drive_count and drive_ids ("3,7,20").
Measurements scan_command(const CommandContext& context, const Command& command);
