#pragma once

// Random UUIDs (RFC 9562, version 4), the identity of one run's records.
#include <array>
#include <cstdint>
#include <string>

namespace qxd7 {

// The UUID of 16 random bytes, its version (4) and variant (10) bits set:
// "xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx" in lower-case hex, V one of 8, 9, a, b.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);

// A fresh UUID from the system's random source (std::random_device).
std::string random_uuid_v4();

}  // namespace qxd7
