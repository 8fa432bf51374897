#pragma once

// SHA-256 (FIPS 180-4) of a byte string, for naming exactly which script a
// result record belongs to.
#include <string>

namespace qxd7 {

// The digest as 64 lower-case hex digits.
std::string sha256_hex(const std::string& bytes);

}  // namespace qxd7
