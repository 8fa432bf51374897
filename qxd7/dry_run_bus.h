#pragma once

#include <iosfwd>

#include "bus.h"

namespace qxd7 {

// The preview transport: prints one "TX ..." line per frame and never
// receives, so every command can be shown without an adapter.
class DryRunBus : public Bus {
public:
    DryRunBus();  // prints to standard output
    explicit DryRunBus(std::ostream& out);

    void send(const Frame& frame) override;
    bool receive(Frame& frame, int timeout_ms) override;

private:
    std::ostream* out_;
};

}  // namespace qxd7
