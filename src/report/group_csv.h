#pragma once

// --csv FILE: one row per measurement group, the numbers in full (the
// shortest decimal that reads back as the computed value), an empty field
// where a figure does not exist (an open limit, the deviation of one value).
#include <string>

#include "report/shift_figures.h"

namespace report {

std::string group_csv(const ShiftFigures& figures);

}  // namespace report
