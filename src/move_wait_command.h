#pragma once

#include <chrono>

#include "command.h"
#include "command_context.h"

// The check of a move with --wait, after its "目标已发送：…" line: queries the
// status every 20 ms until the position lies within command.tolerance mm of
// command.position (qxd7::wait_for_position, deadline moved_at +
// command.wait), then prints the last status line and "已到达目标位置，用时 T
// 秒", T from moved_at to the start of the accepting query. Ctrl+C ends the
// wait silently; the caller says what it means. The failures of the wait (a
// status code, the time-out, a reply time-out) pass unchanged. A dry run
// previews one status request and prints the preview notice.
void wait_for_target(const CommandContext& context, const Command& command,
                     std::chrono::steady_clock::time_point moved_at);
