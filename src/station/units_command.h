#pragma once

// units FILE: the station's loop over the units plugged in one after
// another, each tested with the script as run FILE tests one, each with its
// own records.
#include "cli/command.h"
#include "run/connection.h"

// Returns the exit status of the session. Throws std::invalid_argument for
// what is refused before anything is sent (a record path without a
// placeholder, a refused script), and a failure of the station itself after
// the summary.
int run_units(const UnitsOptions& options, const Connection& connection);
