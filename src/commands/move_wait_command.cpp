/*
 * Sends a move and, when a wait is asked for, polls the drive until it has settled at the target.
 * The deadline and the arrival time both count from moved_at, the moment move_to returned. During
 * the wait the record callback feeds the StatusSeries and the recorders together, so figures exist
 * even when the wait ends early.
 */
#include "commands/move_wait_command.h"

#include <chrono>
#include <iostream>

#include "cli/output.h"
#include "commands/read_preview.h"
#include "cli/status_line.h"
#include "verdict/status_measurements.h"
#include "qxd7/motion.h"
#include "qxd7/number_text.h"
#include "qxd7/poll_schedule.h"
#include "qxd7/sleep.h"

namespace {

using Clock = qxd7::Servo::Clock;

Clock::duration seconds(double value) {
    // The cast is needed because a duration in double does not convert to whole clock ticks by
    // itself; a fraction of a tick is cut off.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

Measurements wait_for_target(const CommandContext& context, const Command& command, Recorders& recorders,
                             Clock::time_point moved_at) {
    qxd7::Servo& servo = context.servo;
    // A dry run has no replies to wait for, so one request is previewed and no figures are
    // returned.
    if (context.dry_run) {
        preview_read(servo.bus, {servo.status_request()});
        return {};
    }
    auto deadline = moved_at + seconds(command.wait);
    StatusSeries series;
    auto record = [&](const qxd7::Feedback& feedback, Clock::time_point query_start) {
        series.add(feedback);
        recorders.add(sample_of(servo.id, feedback, query_start));
    };
    const qxd7::ArrivalRule rule{command.position, command.tolerance, seconds(command.settle),
                                 qxd7::interval_ms(command.wait_interval)};
    qxd7::Arrival arrival;
    try {
        arrival = qxd7::wait_for_position(servo, rule, deadline, record, context.interrupted);
    } catch (const qxd7::StatusCodeReported& error) {
        print_feedback(error.reply);  // the reply that failed, then the error
        flush_output();
        context.keep_figures(series.measurements());
        throw;
    } catch (...) {
        // Takes every other exception, including one thrown by the record callback; the bare throw
        // passes it on with its type unchanged.
        context.keep_figures(series.measurements());
        throw;
    }
    Measurements measured = series.measurements();
    // The wait was ended without an error and without arrival: the figures go back without
    // arrival_s.
    if (!arrival.arrived) {
        return measured;
    }
    print_feedback(arrival.last);
    flush_output();
    // Counts to the start of the settled stretch, not its end: in position from 1.2 s with a
    // settle time of 0.3 s gives 1.2.
    measured.push_back(
        number_measurement("arrival_s", std::chrono::duration<double>(arrival.settled_from - moved_at).count()));
    // back() is the arrival_s just added, so the recorders and the printed line carry the same
    // text; nothing may be pushed in between.
    recorders.set_arrival(arrival.settled_from, arrival.query_start, measured.back().text);
    std::cout << "已到达目标位置，用时 " << measured.back().text << " 秒\n";
    flush_output();
    return measured;
}

}  // namespace

Measurements move_command(const CommandContext& context, const Command& command, Recorders& recorders) {
    context.servo.move_to(command.position, command.speed, command.current, command.mode);
    auto moved_at = qxd7::wait_clock_now();
    recorders.set_move_sent(moved_at);
    std::cout << "目标已发送：" << qxd7::fixed(qxd7::raw_to_mm(command.position), 3) << " mm（原始值="
              << command.position << "），模式：" << (command.mode == "psc" ? "位置速度电流控制" : "位置速度控制")
              << "\n";
    flush_output();
    if (command.wait <= 0) {
        return {};
    }
    return wait_for_target(context, command, recorders, moved_at);
}
