#pragma once

#include <array>
#include <cstdint>

namespace qxd7 {

// One classic CAN frame as a plain value. A value-initialised Frame is all
// zero; senders set id, dlc and the first dlc bytes and leave flags at 0.
struct Frame {
    std::uint32_t id = 0;
    std::uint8_t dlc = 0;
    std::array<std::uint8_t, 8> data{};
    // 0 = classic data frame with a standard identifier; anything else is
    // another kind (remote, extended, adapter status), kept as delivered.
    std::uint32_t flags = 0;
};

}  // namespace qxd7
