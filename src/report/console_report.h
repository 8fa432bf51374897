#pragma once

// The report on the console: the records and the period, the yields, the
// outcomes, the retests, the reasons of failure and a line per measurement
// group.
#include <string>

#include "report/shift_figures.h"

namespace report {

std::string console_report(const ShiftFigures& figures);

}  // namespace report
