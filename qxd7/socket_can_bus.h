#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "bus.h"
#include "device_errors.h"

namespace qxd7 {

// The named interface does not exist (if_nametoindex found nothing).
struct InterfaceNotFound : TransportError {
    using TransportError::TransportError;
};

// A Linux CAN network interface (SocketCAN), such as can0 or vcan0. The bit
// rate belongs to the interface (ip link), not to this program.
class SocketCanBus : public Bus {
public:
    explicit SocketCanBus(const std::string& interface_name);
    ~SocketCanBus() override;

    SocketCanBus(const SocketCanBus&) = delete;
    SocketCanBus& operator=(const SocketCanBus&) = delete;

    void send(const Frame& frame) override;
    // Blocks in the kernel until a frame or the deadline; no polling tick.
    // Frame::time is the kernel's receive time (SO_TIMESTAMPNS), the one
    // candump shows for the same frame.
    bool receive(Frame& frame, int timeout_ms) override;

private:
    [[noreturn]] void fail(const char* what, int error) const;
    // SO_RCVTIMEO, set only when it changes.
    void set_receive_timeout(std::int64_t ms);

    std::string name_;
    int socket_ = -1;
    std::int64_t receive_timeout_ms_ = -1;
};

}  // namespace qxd7
