/*
 * Sends a command to the servo or to its command function by name, and runs whole plans on top of
 * that. run_planned reads the unit's SN and version where needed, builds the RecordingRun, then
 * enters run_script or calls execute directly. Script lines come back to execute through the
 * actions, so single and scripted commands share one path. The RecordingRun carries what is known
 * of the unit from line to line.
 */
#include "run/execute.h"

#include <algorithm>
#include <iostream>

#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/usage.h"
#include "commands/command_context.h"
#include "commands/move_wait_command.h"
#include "commands/read_command.h"
#include "commands/scan_command.h"
#include "commands/script_run.h"
#include "commands/sleep_command.h"
#include "commands/watch_command.h"
#include "qxd7/number_text.h"
#include "cli/console.h"
#include "recording/cycle_recorders.h"
#include "recording/recorders.h"
#include "recording/recording_files.h"
#include "support/record_path.h"

namespace {

// Without an observer the callback stays empty. With one, the pointer is captured, so the observer
// must outlive the context.
CommandContext context_of(qxd7::Servo& servo, bool dry_run, StepObserver* observer = nullptr) {
    CommandContext context{servo, dry_run, interrupt_requested, {}};
    if (observer != nullptr) {
        context.measured_before_failure = [observer](const Measurements& measured) {
            observer->step_measured(measured);
        };
    }
    return context;
}

// An sn or version line tells the recordings of the lines after it which unit they show.
void learn_unit(recording::PlotUnit& unit, const Measurements& measured) {
    for (const Measurement& value : measured) {
        if (value.name == "sn") {
            unit.serial = value.text;
        } else if (value.name == "version") {
            unit.version = value.text;
        }
    }
}

// run: what the run knows of the unit, updated as the script reads it.
// record: told of the steps and the cycles; may be null.
ScriptActions script_actions(qxd7::Servo& servo, const Connection& connection, RunRecord* record, RecordingRun& run) {
    ScriptActions actions;
    actions.execute = [&servo, &connection, &run](const Command& command, StepObserver* observer) {
        Measurements measured = execute(servo, command, connection, run, observer);
        // Runs only once execute has returned: a line that throws leaves the unit as it was, and a
        // line's own recorders see what was known before it.
        learn_unit(run.unit, measured);
        return measured;
    };
    actions.print_usage = [] {
        std::cout << usage_text();
        flush_output();
    };
    actions.interrupted = interrupt_requested;
    actions.preview = connection.dry_run;
    // The same record hears of steps and of cycles; a script started by a run command passes null
    // for both.
    actions.observer = record;
    actions.cycle_observer = record;
    actions.block_recorders = [&run](const BlockPlan& plan) -> std::unique_ptr<CycleObserver> {
        if (!records_cycles(plan)) {
            return nullptr;
        }
        // Built when the block asks for it, so it gets the unit as read by the lines before the
        // block.
        return std::make_unique<CycleRecorders>(plan, run);
    };
    actions.terminal = console::output_takes_sequences();
    return actions;
}

// Whether a recording path of the run names the unit.
bool names_unit(const std::vector<RecordingFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const RecordingFile& file) { return qxd7::has_sn_placeholder(file.path); });
}

}  // namespace

Measurements execute(qxd7::Servo& servo, const Command& command, const Connection& connection,
                     const RecordingRun& run, StepObserver* observer) {
    const bool dry_run = connection.dry_run;
    const std::string& name = command.name;
    const CommandContext context = context_of(servo, dry_run, observer);
    Measurements measured;
    if (name == "move-mm" || name == "move-raw") {
        Recorders recorders(command.csv_path, command.plot_path, run);  // before the move goes out
        // Both move commands hold their target as a raw position; the recorders take it in mm.
        recorders.set_target(qxd7::raw_to_mm(command.position), command.tolerance);
        recorders.set_unit(run.unit);
        run_recorded(recorders, interrupt_requested, [&] { measured = move_command(context, command, recorders); });
    } else if (name == "pwm" || name == "pwm-zero") {
        int value = name == "pwm" ? command.pwm : 0;
        servo.set_pwm(value);
        // pwm with value 0 reports the same as pwm-zero. The value counts tenths of a percent: 125
        // prints as 12.5%.
        if (value != 0) {
            std::cout << "恒 PWM 指令已发送：PWM=" << value << "，占空比=" << qxd7::fixed(value / 10.0, 1) << "%\n";
        } else {
            std::cout << "PWM 归零指令已发送\n";
        }
        flush_output();
    } else if (name == "clear") {
        servo.clear_fault();
        std::cout << "清故障指令已发送\n";
        flush_output();
    } else if (name == "scan") {
        measured = scan_command(context, command);
    } else if (name == "sleep") {
        sleep_command(command.sleep_seconds, interrupt_requested);
    } else if (name == "run") {
        Script script = load_script(command.script_path);
        const std::vector<RecordingFile> files = recording_files(connection, script);
        // Both checks come before the script's first line runs.
        check_distinct_files(files);
        check_record_folders(files);
        // A copy, because run is const here: what this script learns of the unit does not reach
        // the caller.
        RecordingRun script_run = run;
        run_script(script, script_actions(servo, connection, nullptr, script_run));
    } else if (name == "watch") {
        // Also in a dry run: the files are made before the first frame, as a move's are.
        Recorders recorders(command.csv_path, command.plot_path, run);
        recorders.set_unit(run.unit);
        run_recorded(recorders, interrupt_requested, [&] { measured = watch_command(context, command, recorders); });
    } else if (name == "read" || name == "sn" || name == "version") {
        measured = read_command(context, name);
    }
    return measured;
}

int run_planned(const RunPlan& plan, qxd7::Servo& servo, const Connection& connection, RunRecord& record) {
    // Skips the extra reads when nothing would show the unit: a lone move with no record and no
    // "{sn}" in its paths sends only the move. If just one of the two is held, both are read
    // again.
    if (!(record.unit_sn && record.unit_version) && (connection.recorded() || names_unit(plan.files)) &&
        !connection.dry_run) {
        // Every record, and every file named by "{sn}", names its unit. A stop
        // during that read ends the run there, as it would end the command
        // that follows.
        const CommandContext context = context_of(servo, false);
        record.unit_sn = read_unit(context, "sn");
        record.unit_version = read_unit(context, "version");
        if (interrupt_requested()) {
            throw qxd7::Interrupted{};
        }
    }
    // Built after the read above, so the recorders start with the unit known. The callback refers
    // to record, which must outlive the run.
    RecordingRun run{{record.unit_sn, record.unit_version},
                     record.start,
                     [&record](const std::string& kind, const std::string& path, const std::string& given) {
                         record.add_file(kind, path, given);
                     },
                     connection.id};
    if (plan.script) {
        run_script(*plan.script, script_actions(servo, connection, &record, run));
    } else {
        // A lone command is recorded as step 1. If execute throws, neither call below is reached;
        // what was measured until then can arrive through the observer.
        record.step_started(1, plan.command);
        record.step_measured(execute(servo, plan.command, connection, run, &record));
        record.step_ended(interrupt_requested());
    }
    return interrupt_requested() ? stop_exit_status() : 0;  // taken before the transport goes
}
