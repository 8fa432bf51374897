#pragma once

// The usage text: the options, the commands and their options, the exit
// statuses, as --help, help and a script's help line print it.
#include <string>

std::string usage_text();
