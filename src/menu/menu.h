#pragma once

// The Chinese numbered menu: a choice by number, with prompts for its
// parameters, or a script command typed as on the command line; Ctrl+C stops
// the command under way and returns to the menu.
#include "qxd7/servo.h"
#include "run/connection.h"

// Runs the menu until 0, quit, the end of input, a failed output or Ctrl+C
// at the prompt, or a termination (SIGTERM, SIGHUP) anywhere. Returns the exit
// status: stop_exit_status() when a stop ended it, else 0.
int run_menu(qxd7::Servo& servo, const Connection& connection);
