#pragma once

// Runs what a plan holds on an opened bus: one command, or a script line by
// line, with the record listening.
#include "cli/command.h"
#include "qxd7/servo.h"
#include "recording/recorders.h"
#include "run/connection.h"
#include "run/run_plan.h"
#include "verdict/measurement.h"
#include "verdict/run_record.h"

// Runs one command; returns what it measured (verdict/measurement.h). run:
// what the run read of the unit and when it started, for its recordings.
// observer (when given) is told what a command that fails had measured until
// then. run FILE (typed at the menu) loads, checks and runs its script.
Measurements execute(qxd7::Servo& servo, const Command& command, const Connection& connection,
                     const RecordingRun& run = {}, StepObserver* observer = nullptr);

// Runs the plan's command or script (not help, quit or the menu): the unit's
// SN and version read first, unless record holds them already, when the run
// is recorded or a recording path holds "{sn}" (a stop during that read throws qxd7::Interrupted: nothing
// more is sent); the files its recorders write are listed in record. Returns
// the exit status: stop_exit_status() when a stop ended it, else 0.
int run_planned(const RunPlan& plan, qxd7::Servo& servo, const Connection& connection, RunRecord& record);
