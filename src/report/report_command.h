#pragma once

// report: the records of a folder (or files) read into the shift's figures,
// on the console and, when asked, in a CSV and on a page. No bus is opened.
#include "cli/command.h"

// Returns the exit status. The files not counted are listed on standard
// error; throws std::invalid_argument for a word or path it cannot take and
// std::runtime_error "没有找到结果记录：" + the paths when no record is
// selected.
int run_report(const ReportOptions& options);
