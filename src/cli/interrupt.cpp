#include "cli/interrupt.h"

#include <atomic>
#include <cerrno>

namespace {

// Set by a signal handler on POSIX and by the console's own thread on Windows:
// an atomic that is lock-free serves both.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the Ctrl+C flag must be usable in a signal handler");

}  // namespace

extern "C" void on_interrupt(int) {
    requested = true;
}

bool interrupt_requested() {
    return requested;
}

void clear_interrupt() {
    requested = false;
}

bool broken_by_interrupt() {
    return errno == EINTR && requested;
}
