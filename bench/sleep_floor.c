/* sleep_floor: sleeps in 1 ms steps for the given milliseconds, the floor of
 * CPU time and wake-ups that a polling wait of that length can reach.
 *   sleep_floor MS */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv) {
    struct timespec now, end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    long long total = (argc > 1 ? atoll(argv[1]) : 2000) * 1000000LL + end.tv_nsec;
    end.tv_sec += (time_t)(total / 1000000000LL);
    end.tv_nsec = (long)(total % 1000000000LL);
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) {
            return 0;
        }
        struct timespec step = {0, 1000000};
        nanosleep(&step, NULL);
    }
}
