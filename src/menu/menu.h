#pragma once

// The Chinese numbered menu: a choice by number, with prompts for its
// parameters, or a script command typed as on the command line; Ctrl+C stops
// the command under way and returns to the menu.
#include "qxd7/servo.h"
#include "run/connection.h"

// Runs the menu until 0, quit, the end of input, a failed output or Ctrl+C
// at the prompt. Returns the exit status: 130 when Ctrl+C ended it, else 0.
int run_menu(qxd7::Servo& servo, const Connection& connection);
