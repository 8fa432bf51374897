// How fast the program answers: a status read through the real adapter path
// (PcanBus polling the stand-in library, whose drive answers at once), and
// the pieces every read and preview goes through.

#include <cstdlib>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "qxd7/dry_run_bus.h"
#include "qxd7/pcan_bus.h"
#include "qxd7/servo.h"
#include "tests/unit/environment.h"

namespace {

using qxd7_test::set_environment;

// One request and its reply, the drive answering after the given number of
// milliseconds: the time above that is the transport's own delay, which its
// 1 ms poll period bounds.
void BM_ReadStatusThroughStandIn(benchmark::State& state) {
    set_environment("QXD7_SIM", "delay=" + std::to_string(state.range(0)));
    qxd7::PcanBus bus(0x51, 1000000, QXD7_STAND_IN);
    qxd7::Servo servo(bus, 1, 1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(servo.read_status());
    }
}
BENCHMARK(BM_ReadStatusThroughStandIn)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A whole version text of 128 packets, collected amid foreign traffic.
void BM_LongVersionAmidForeignTraffic(benchmark::State& state) {
    set_environment("QXD7_SIM", "delay=0;foreign=4;version_fault=long_last");
    qxd7::PcanBus bus(0x51, 1000000, QXD7_STAND_IN);
    qxd7::Servo servo(bus, 1, 1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(servo.version());
    }
}
BENCHMARK(BM_LongVersionAmidForeignTraffic)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DecodeStatus(benchmark::State& state) {
    const std::array<std::uint8_t, 8> data{0xA0, 0x05, 0xE8, 0xC3, 0xF9, 0xFA, 0x00, 0x00};
    for (auto _ : state) {
        benchmark::DoNotOptimize(qxd7::Servo::decode_status(data));
    }
}
BENCHMARK(BM_DecodeStatus);

void BM_DryRunLine(benchmark::State& state) {
    std::ostringstream out;
    qxd7::DryRunBus bus(out);
    qxd7::Servo servo(bus, 1, 1000);
    for (auto _ : state) {
        servo.move_to(2048, 2000, 800, "psc");
        out.str("");
    }
}
BENCHMARK(BM_DryRunLine);

}  // namespace

BENCHMARK_MAIN();
