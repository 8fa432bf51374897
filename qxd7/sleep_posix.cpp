/*
 * Sleeps through nanosleep, which writes the unslept rest back into left, so a retry after a
 * signal does not start the full duration again.
 */
#include <cerrno>
#include <ctime>

#include "sleep.h"

namespace qxd7 {

void platform_sleep_for_at_most(std::chrono::nanoseconds duration) {
    if (duration > kPollStep) {
        duration = kPollStep;
    }
    if (duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    // The cut to 1 ms keeps the nanoseconds below one second, as tv_nsec requires.
    timespec left{0, static_cast<long>(duration.count())};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace qxd7
