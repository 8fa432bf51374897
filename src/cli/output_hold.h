#pragma once

// Standard output held back: while held, what is written to std::cout goes
// into a buffer instead, so that the lines of a repeat block print their
// output only when a cycle fails.
#include <sstream>
#include <streambuf>
#include <string>

class OutputHold {
public:
    OutputHold() = default;
    ~OutputHold() { resume(); }
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;

    // From now on std::cout writes into the buffer, emptied first.
    void hold();
    // std::cout writes to standard output again; the buffer keeps what was held.
    void resume();
    // What was held since the last hold().
    std::string held() const { return buffer_.str(); }

private:
    std::stringbuf buffer_;
    std::streambuf* real_ = nullptr;  // while held
};
