/* sleep_floor: bare waits of the kind the PCAN path's receive makes, the floor
 * that the library's waits are measured against.
 *   sleep_floor MS
 *       sleeps in 1 ms steps for MS milliseconds; prints the CPU time of the
 *       wait (ns), its length (ns) and the context switches during it, as
 *       exchange_loop's wait-cost does
 *   sleep_floor late T R
 *       R waits of T ms, each in sleeps of at most 1 ms, the last one cut to
 *       the time left; prints how long each lasted past T (ns), as
 *       exchange_loop's timeout does */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static long long ns(struct timespec t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ns(now);
}

static void usage(long long *cpu, long long *switches) {
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    *cpu = (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1000000000LL +
           (self.ru_utime.tv_usec + self.ru_stime.tv_usec) * 1000LL;
    *switches = self.ru_nvcsw + self.ru_nivcsw;
}

static int cost(long long ms) {
    long long cpu0, cpu1, switches0, switches1;
    usage(&cpu0, &switches0);
    const long long start = now_ns(), end = start + ms * 1000000LL;
    long long now;
    while ((now = now_ns()) < end) {
        struct timespec step = {0, 1000000};
        nanosleep(&step, NULL);
    }
    usage(&cpu1, &switches1);
    printf("%lld %lld %lld\n", cpu1 - cpu0, now - start, switches1 - switches0);
    return 0;
}

static int late(long long ms, long repeat) {
    for (long i = 0; i < repeat; ++i) {
        const long long start = now_ns(), end = start + ms * 1000000LL;
        long long now;
        while ((now = now_ns()) < end) {
            const long long left = end - now;
            struct timespec step = {0, left < 1000000 ? (long)left : 1000000};
            nanosleep(&step, NULL);
        }
        printf("%lld\n", now_ns() - end);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "late") == 0) {
        return late(atoll(argv[2]), atol(argv[3]));
    }
    return cost(argc > 1 ? atoll(argv[1]) : 2000);
}
