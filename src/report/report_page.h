#pragma once

// --html FILE: the report on one self-contained page (inline SVG, no script,
// nothing fetched): the yields large with their definitions, the reasons of
// failure as bars, the retested units, and per measurement group a histogram
// with its limits and mean ± 3s and a run chart of the value over the shift.
#include <string>

#include "report/shift_figures.h"

namespace report {

std::string report_page(const ShiftFigures& figures);

}  // namespace report
