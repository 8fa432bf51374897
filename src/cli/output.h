#pragma once

// Standard output of the commands. Every line a command prints is flushed at
// once and checked: output lost to a full disk or a closed pipe is a failure,
// not success, and a periodic command stops at the first lost line.

// Flushes standard output. Throws qxd7::Interrupted when a stop broke the
// write off, or the output failed after a termination: the text being written
// is lost, and the stream is left usable for what the front end writes next.
// Throws std::runtime_error "无法写入标准输出" when the stream has failed.
void flush_output();
