/*
 * Flushes before testing the stream, because buffered text can fail that late.
 */
#include "output.h"

#include <iostream>
#include <stdexcept>

void flush_output() {
    std::cout.flush();
    if (!std::cout) {
        throw std::runtime_error("无法写入标准输出");
    }
}
