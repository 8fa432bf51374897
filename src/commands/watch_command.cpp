#include "commands/watch_command.h"

#include <chrono>

#include "cli/output.h"
#include "qxd7/poll_schedule.h"
#include "qxd7/sleep.h"
#include "commands/read_preview.h"
#include "cli/status_line.h"
#include "verdict/status_measurements.h"

Measurements watch_command(const CommandContext& context, const Command& command, Recorders& recorders) {
    qxd7::Servo& servo = context.servo;
    if (context.dry_run) {
        preview_read(servo.bus, {servo.status_request()});
        return {};
    }
    if (command.count <= 0 || context.interrupted()) {
        return {};
    }
    StatusSeries series;
    // Queries start every interval, start to start; a slow one is followed
    // by the next at once.
    qxd7::PollSchedule schedule(qxd7::interval_ms(command.interval));
    // The first query starts when the schedule does, so that query k is never
    // less than k intervals after it.
    auto query_start = schedule.scheduled_start();
    try {
        for (int done = 0;; query_start = qxd7::wait_clock_now()) {
            qxd7::Feedback feedback = servo.read_status();
            print_feedback(feedback);
            flush_output();
            series.add(feedback);
            recorders.add(sample_of(servo.id, feedback, query_start));
            if (++done >= command.count || context.interrupted()) {
                return series.measurements();
            }
            if (!schedule.wait_until_next(context.interrupted)) {
                return series.measurements();
            }
        }
    } catch (...) {
        context.keep_figures(series.measurements());
        throw;
    }
}
