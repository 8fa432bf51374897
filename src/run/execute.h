#pragma once

// Runs what a plan holds on an opened bus: one command, or a script line by
// line, with the record listening.
#include "cli/command.h"
#include "qxd7/servo.h"
#include "recording/sample_plot.h"
#include "run/connection.h"
#include "run/run_plan.h"
#include "verdict/measurement.h"
#include "verdict/run_record.h"

// Runs one command; returns what it measured (verdict/measurement.h). unit:
// what the run read of the unit, for its plots. observer (when given) is told
// what a command that fails had measured until then. run FILE (typed at the
// menu) loads, checks and runs its script.
Measurements execute(qxd7::Servo& servo, const Command& command, const Connection& connection,
                     const recording::PlotUnit& unit = {}, StepObserver* observer = nullptr);

// Runs the plan's command or script (not help, quit or the menu): the unit's
// SN and version read first when the run is recorded (a stop during that
// read throws qxd7::Interrupted: nothing more is sent). Returns the exit
// status: stop_exit_status() when a stop ended it, else 0.
int run_planned(const RunPlan& plan, qxd7::Servo& servo, const Connection& connection, RunRecord& record);
