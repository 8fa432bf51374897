#pragma once

#include "cli/command.h"
#include "commands/command_context.h"
#include "verdict/measurement.h"
#include "recording/recorders.h"

// watch: command.count status queries (qxd7::PollSchedule, one every
// command.interval seconds, start to start), each printed as its status line
// (flushed at once, also into a pipe) and handed to recorders. Ctrl+C ends it
// silently before the next query; a query that fails ends it with its error,
// what the replies before it measured handed to context.keep_figures first.
// Returns what its replies measured (StatusSeries). A dry run previews one
// status request and prints the preview notice.
Measurements watch_command(const CommandContext& context, const Command& command, Recorders& recorders);
