#pragma once

#include "frame.h"

namespace qxd7 {

// The transport. receive() filters nothing: every frame of every kind comes
// out in arrival order, and the caller decides what it is.
class Bus {
public:
    virtual ~Bus() = default;
    // Throws std::invalid_argument for a frame that fails require_sendable(),
    // std::runtime_error when the transport fails.
    virtual void send(const Frame& frame) = 0;
    // Waits at most timeout_ms (0 or less: looks once). Returns false on a
    // plain time-out and leaves frame untouched; a frame taken carries its
    // arrival time (Frame::time).
    virtual bool receive(Frame& frame, int timeout_ms) = 0;

protected:
    Bus() = default;
    Bus(const Bus&) = default;
    Bus& operator=(const Bus&) = default;
};

// The check every transport makes before a frame may leave: a classic data
// frame with a standard identifier 1..127 and 1 to 8 data bytes.
void require_sendable(const Frame& frame);

}  // namespace qxd7
