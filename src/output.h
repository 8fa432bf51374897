#pragma once

// Standard output of the commands. Every line a command prints is flushed at
// once and checked: output lost to a full disk or a closed pipe is a failure,
// not success, and a periodic command stops at the first lost line.

// Flushes standard output; throws std::runtime_error "无法写入标准输出" when the
// stream has failed.
void flush_output();
