#pragma once

#include "cli/command.h"
#include "commands/command_context.h"
#include "verdict/measurement.h"
#include "recording/recorders.h"

// move-mm, move-raw: sends the move (qxd7::Servo::move_to) and prints
// "目标已发送：X mm（原始值=N），模式：位置速度电流控制|位置速度控制" (flushed).
//
// With --wait, then checks that the drive got there and stays: queries the
// status every command.wait_interval seconds (--interval, start to start, as
// watch does) until the position has stayed within command.tolerance
// mm of command.position for command.settle seconds (qxd7::wait_for_position,
// deadline command.wait seconds after the move), each reply handed to
// recorders, then prints the last status line and "已到达目标位置，用时 T 秒",
// T from the move to the start of the first query of that stretch; recorders
// are told when the move went out and when it arrived. A reply
// with a status code is printed as its status line before its error
// (qxd7::StatusCodeReported) goes on. Ctrl+C ends the wait silently; the
// caller says what it means. The other failures of the wait (the time-out, a
// reply time-out) pass unchanged. Every failure of the wait first hands what
// its replies measured until then (StatusSeries) to context.keep_figures.
// Returns what the replies of the wait measured (StatusSeries) and, once
// arrived, arrival_s (T); nothing without --wait. A dry run previews one
// status request and prints the preview notice.
Measurements move_command(const CommandContext& context, const Command& command, Recorders& recorders);
