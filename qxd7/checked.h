#pragma once

namespace qxd7 {

// Inclusive range check. On failure throws std::invalid_argument
// "<name> 范围必须为 <min>..<max>", the wording of every named range error.
void checked(int value, int min, int max, const char* name);

}  // namespace qxd7
