/*
 * Waits for a move to arrive by polling the servo, then prints the final status and the time
 * taken.
 */
#include "move_wait_command.h"

#include <iostream>

#include "output.h"
#include "read_preview.h"
#include "status_line.h"
#include "qxd7/motion.h"
#include "qxd7/number_text.h"

void wait_for_target(const CommandContext& context, const Command& command,
                     std::chrono::steady_clock::time_point moved_at) {
    qxd7::Servo& servo = context.servo;
    if (context.dry_run) {
        preview_read(servo.bus, {servo.status_request()});
        return;
    }
    using Clock = qxd7::Servo::Clock;
    // Counted from moved_at, not from entry, so time spent since the move uses up part of the
    // wait.
    auto deadline = moved_at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(command.wait));
    qxd7::Arrival arrival = qxd7::wait_for_position(servo, command.position, command.tolerance, deadline,
                                                    context.record_status, context.interrupted);
    // An interrupted wait comes back here without an exception; a time-out throws and skips the
    // output below.
    if (!arrival.arrived) {
        return;
    }
    print_feedback(arrival.last);
    // Flushed before the arrival line, so lost output throws here first.
    flush_output();
    std::cout << "已到达目标位置，用时 "
              << qxd7::fixed(std::chrono::duration<double>(arrival.query_start - moved_at).count(), 3) << " 秒\n";
    flush_output();
}
