// exchange_loop: status exchanges and receive time-outs through the library,
// timed one by one, for scripts/bench.sh.
//
//   exchange_loop --interface NAME | --dll PATH  exchanges N
//       N status reads of the drive at ID 1; prints each one's time in ns
//   exchange_loop --interface NAME | --dll PATH  timeout T R
//       R receives of T ms on a quiet bus; prints how long each lasted past T, in ns
//   exchange_loop --interface NAME | --dll PATH  wait-cost T
//       one receive of T ms on a quiet bus; prints the CPU time it took (ns),
//       its length (ns) and the process's context switches during it
//
// --dll goes through PcanBus (channel 0x51, 1 Mbit/s), e.g. the stand-in library.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "qxd7/pcan_bus.h"
#include "qxd7/servo.h"
#include "qxd7/socket_can_bus.h"

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

long long ns_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

struct Usage {
    long long cpu_ns;
    long long switches;
};

Usage usage() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    auto ns = [](const timeval& t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; };
    return {ns(self.ru_utime) + ns(self.ru_stime), self.ru_nvcsw + self.ru_nivcsw};
}

int run(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: exchange_loop --interface NAME | --dll PATH  exchanges N | timeout T R\n");
        return 2;
    }
    const std::string how = argv[1];
    std::unique_ptr<qxd7::Bus> bus;
    if (how == "--interface") {
        bus = std::make_unique<qxd7::SocketCanBus>(argv[2]);
    } else {
        bus = std::make_unique<qxd7::PcanBus>(0x51, 1000000, argv[2]);
    }
    const std::string what = argv[3];
    std::vector<long long> took;
    if (what == "exchanges") {
        qxd7::Servo servo(*bus, 1, 1000);
        const long n = std::strtol(argv[4], nullptr, 10);
        took.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i) {
            const auto start = Clock::now();
            servo.read_status();
            took.push_back(ns_since(start));
        }
    } else if (what == "wait-cost") {
        qxd7::Frame frame{};
        const Usage before = usage();
        const auto start = Clock::now();
        const bool got = bus->receive(frame, std::atoi(argv[4]));
        const long long wall = ns_since(start);
        const Usage after = usage();
        if (got) {
            std::fprintf(stderr, "exchange_loop: the bus is not quiet\n");
            return 1;
        }
        std::printf("%lld %lld %lld\n", after.cpu_ns - before.cpu_ns, wall, after.switches - before.switches);
        return 0;
    } else {
        const int timeout_ms = std::atoi(argv[4]);
        const long repeat = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 1;
        for (long i = 0; i < repeat; ++i) {
            qxd7::Frame frame{};
            const auto start = Clock::now();
            if (bus->receive(frame, timeout_ms)) {
                std::fprintf(stderr, "exchange_loop: the bus is not quiet\n");
                return 1;
            }
            took.push_back(ns_since(start) - timeout_ms * 1000000LL);
        }
    }
    for (long long ns : took) {
        std::printf("%lld\n", ns);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "exchange_loop: %s\n", error.what());
        return 1;
    }
}
