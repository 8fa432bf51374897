/*
 * Swaps the stream buffer of std::cout for a string buffer and back again.
 */
#include "cli/output_hold.h"

#include <iostream>

void OutputHold::hold() {
    buffer_.str(std::string());
    // A second hold() must not save buffer_ itself as the real one.
    if (real_ == nullptr) {
        real_ = std::cout.rdbuf(&buffer_);
    }
}

void OutputHold::resume() {
    if (real_ != nullptr) {
        std::cout.rdbuf(real_);
        real_ = nullptr;
    }
}
