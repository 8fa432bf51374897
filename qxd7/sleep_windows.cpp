#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "sleep.h"

namespace qxd7 {

void platform_sleep_for_at_most(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    // Sleep counts whole milliseconds; Sleep(0) gives up the rest of the time
    // slice without passing the end of a shorter wait.
    Sleep(duration >= kPollStep ? 1 : 0);
}

}  // namespace qxd7
