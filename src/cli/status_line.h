#pragma once

// The status line: the one-line form of a status reply that read, watch, scan
// and the wait of a move print, and the sample that reply is recorded as.
#include <chrono>

#include "qxd7/sample.h"
#include "qxd7/servo.h"

// Writes "位移=X mm（原始值=N） 速度=V 行程/s 电流=I mA 状态码=0xNN" and a line
// feed (X and V to 3 decimals); does not flush.
void print_feedback(const qxd7::Feedback& feedback);

// One status sample of drive id, its wall-clock time taken back to the start
// of its query.
qxd7::Sample sample_of(int id, const qxd7::Feedback& feedback, std::chrono::steady_clock::time_point query_start);
