/*
 * Converts through localtime_r, which fills the caller's tm rather than a shared static one, and
 * turns its null result into false.
 */
#include "civil_time_system.h"

namespace qxd7 {

bool system_local_calendar(std::time_t time, std::tm& out) {
    return localtime_r(&time, &out) != nullptr;
}

}  // namespace qxd7
