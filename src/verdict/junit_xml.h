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
#include "verdict/text_sink.h"

// name: of the testsuite; hostname: the station. Puts the text piece by
// piece, a testcase a piece.
void write_junit_xml(const RunRecord& record, const std::string& name, const TextSink& put);
std::string junit_xml(const RunRecord& record, const std::string& name);
