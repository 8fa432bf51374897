/* sleep_floor: sleeps in 1 ms steps for the given milliseconds, the floor of
 * CPU time and wake-ups that a polling wait of that length can reach.
 *   sleep_floor MS
 * Prints the CPU time of the wait (ns), its length (ns) and the context
 * switches during it, as exchange_loop's wait-cost does. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

static long long ns(struct timespec t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

static void usage(long long *cpu, long long *switches) {
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    *cpu = (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1000000000LL +
           (self.ru_utime.tv_usec + self.ru_stime.tv_usec) * 1000LL;
    *switches = self.ru_nvcsw + self.ru_nivcsw;
}

int main(int argc, char **argv) {
    long long cpu0, cpu1, switches0, switches1;
    struct timespec start, now;
    usage(&cpu0, &switches0);
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long long end = ns(start) + (argc > 1 ? atoll(argv[1]) : 2000) * 1000000LL;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (ns(now) >= end) {
            break;
        }
        struct timespec step = {0, 1000000};
        nanosleep(&step, NULL);
    }
    usage(&cpu1, &switches1);
    printf("%lld %lld %lld\n", cpu1 - cpu0, ns(now) - ns(start), switches1 - switches0);
    return 0;
}
