#include "cli/interrupt.h"

#include <atomic>
#include <cerrno>

namespace {

// The stop's signal in the low byte, and kFixed once its exit status has been
// taken. Set by a signal handler on POSIX and by the console's own thread on
// Windows: an atomic that is lock-free serves both.
std::atomic<int> state{0};
constexpr int kSignalBits = 0xFF;
constexpr int kFixed = 0x100;
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be usable in a signal handler");

bool is_termination(int signal) {
    return signal != 0 && signal != stop_signal::interrupt;
}

}  // namespace

extern "C" void on_interrupt(int signal) {
    int seen = state.load();
    for (;;) {
        const bool open = seen == 0 || (seen == stop_signal::interrupt && is_termination(signal));
        if (!open || state.compare_exchange_weak(seen, signal & kSignalBits)) {
            return;
        }
    }
}

bool interrupt_requested() {
    return (state.load() & kSignalBits) != 0;
}

bool termination_requested() {
    return is_termination(state.load() & kSignalBits);
}

int stop_exit_status() {
    int seen = state.load();
    while ((seen & kSignalBits) != 0 && (seen & kFixed) == 0 && !state.compare_exchange_weak(seen, seen | kFixed)) {
    }
    const int signal = seen & kSignalBits;
    return 128 + (signal != 0 ? signal : stop_signal::interrupt);
}

std::string stop_description(int exit_status) {
    switch (exit_status - 128) {
        case stop_signal::terminate: return "被 SIGTERM 终止";
        case stop_signal::hang_up: return "被 SIGHUP 终止";
        default: return "被 Ctrl+C 中断";
    }
}

void clear_interrupt() {
    int seen = state.load();
    while ((seen & kSignalBits) == stop_signal::interrupt && !state.compare_exchange_weak(seen, 0)) {
    }
}

bool broken_by_interrupt() {
    return errno == EINTR && interrupt_requested();
}
