#include "cli/output.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "cli/interrupt.h"

void flush_output() {
    std::cout.flush();
    // A line-buffered stdout (a terminal) that fails inside a << leaves the
    // failure in its own error flag only, and std::cout stays good.
    if (std::cout && !std::ferror(stdout)) {
        return;
    }
    // A hang-up takes the terminal with it: output lost after a termination
    // is part of that ending, not an error of its own.
    if (broken_by_interrupt() || termination_requested()) {
        std::cout.clear();
        std::clearerr(stdout);
        throw qxd7::Interrupted{};
    }
    throw std::runtime_error("无法写入标准输出");
}
