#pragma once

// The run as JUnit XML, in the part of the format that CI servers read: one
// testsuites with one testsuite (its name: the script's file name or the
// command), the unit in its properties, one testcase per step. A FAIL step
// holds a <failure>, an ERROR or ABORTED one an <error>, a SKIPPED one
// <skipped/>; <system-out> lists the step's measurements, "NAME = V" a line.
// A run that failed before any step did gets a first testcase "[0]
// 运行前的准备" with its error.
#include <string>

#include "verdict/run_record.h"

// name: of the testsuite; hostname: the station.
std::string junit_xml(const RunRecord& run, const std::string& name);
