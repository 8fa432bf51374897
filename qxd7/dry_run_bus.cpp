/*
 * Prints outgoing frames as text lines on a borrowed stream and reports no incoming frame.
 */
#include "dry_run_bus.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace qxd7 {

DryRunBus::DryRunBus() : out_(&std::cout) {}

// Only the address is kept, so the stream must outlive this object.
DryRunBus::DryRunBus(std::ostream& out) : out_(&out) {}

void DryRunBus::send(const Frame& frame) {
    require_sendable(frame);
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "TX ID=0x%03X DLC=%u", static_cast<unsigned>(frame.id),
                               static_cast<unsigned>(frame.dlc));
    std::string line(buffer, static_cast<std::size_t>(length));
    // buffer can be reused here because its header text is already copied into line. ID 0x601 with
    // bytes 0x0A and 0xFF gives "TX ID=0x601 DLC=2 0A FF".
    for (std::size_t i = 0; i < frame.dlc; ++i) {
        std::snprintf(buffer, sizeof buffer, " %02X", static_cast<unsigned>(frame.data[i]));
        line += buffer;
    }
    line += '\n';
    // Errors of the output stream are left to whoever owns the stream.
    *out_ << line;
}

bool DryRunBus::receive(Frame& /*frame*/, int /*timeout_ms*/) {
    return false;
}

}  // namespace qxd7
