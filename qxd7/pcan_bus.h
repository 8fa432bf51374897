#pragma once

#include <cstdint>
#include <string>

#include "bus.h"
#include "dynamic_library.h"
#include "pcan_basic.h"

namespace qxd7 {

// A PCAN adapter channel, through the PCAN-Basic library loaded at run time.
// Owns the library and the open channel; both are released on destruction.
class PcanBus : public Bus {
public:
    // dll_path is UTF-8, empty for the library beside the program.
    PcanBus(int channel, int bitrate, const std::string& dll_path);
    ~PcanBus() override;

    PcanBus(const PcanBus&) = delete;
    PcanBus& operator=(const PcanBus&) = delete;

    void send(const Frame& frame) override;
    // Polls the adapter's queue: one non-blocking read per pass, passes 1 ms
    // apart, the last sleep cut to end at the deadline.
    bool receive(Frame& frame, int timeout_ms) override;

    // The BTR0/BTR1 code of a bit rate; throws std::invalid_argument for any
    // rate outside the table.
    static std::uint16_t bit_rate_code(int bitrate);

private:
    dynamic_library::Handle library = nullptr;
    pcan::Handle channel = 0;
    bool initialized = false;
    pcan::UninitializeFn can_uninitialize = nullptr;
    pcan::ReadFn can_read = nullptr;
    pcan::WriteFn can_write = nullptr;
};

}  // namespace qxd7
