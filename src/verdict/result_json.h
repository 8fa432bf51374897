#pragma once

// The JSON record of a run (format "qxd7_demo.result/1", described by
// docs/result.schema.json): one UTF-8 object, every field present on every
// ending, null where unknown.
#include <string>

#include "verdict/run_record.h"
#include "verdict/text_sink.h"

// Puts the record's text piece by piece, a step a piece.
void write_result_json(const RunRecord& record, const TextSink& put);
std::string result_json(const RunRecord& record);
