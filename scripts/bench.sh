#!/usr/bin/env bash
# bench.sh - qxd7_demo side by side with the bare limit: one VM boot with
# vcan0 (tests/vm/run-in-vm.sh), qxd7_sim answering at once, and measured
# against it
#   * one status exchange, 6000 in 60 interleaved chunks through the library,
#     through the bare C client (bench/bare_status_client.c) with and without
#     the kernel's time stamp of each reply, and through python-can;
#   * `qxd7_demo read` as a whole process, start to exit, in interleaved runs
#     with the bare client, `cansend` + `candump -n 1` and a python-can script;
#   * what each part of the start costs: empty processes, in C and with the
#     C++ runtime, libm, the classic locale and the standard streams added one
#     by one (bench/startup_part.cpp), beside `qxd7_demo --version`;
#   * `watch --interval 0.02`: start-to-start error of the request frames,
#     from `candump -ta`, and their drift (a straight line through all
#     starts); the same through the stand-in adapter library;
#   * CPU time and wake-ups while waiting out a 2 s time-out (PCAN path with
#     the stand-in library, SocketCAN path, a bare loop of 1 ms sleeps), and
#     how late a 20 ms time-out ends beside a bare wait of 1 ms sleeps;
#   * peak RSS;
#   * on the host, before the VM: `report` over 10,000 records beside a
#     python3 script that only json.loads them (bench/report_records.py),
#     and `units` over 1,000 plugged units on the stand-in library: memory
#     and descriptors after unit 10 and 1,000, CPU while it waits, the
#     session file against a recount of the records (bench/units_soak.py);
#     the peak RSS of a 100,000-line script with and without its records
#     (bench/script_memory.py); a repeat block of 100,000 reads beside
#     the same lines written out, with its memory after 1,000 and 100,000
#     cycles (bench/repeat_rate.py; in the VM too, over vcan0); and the
#     start-up parts, as in the VM.
# Prints one markdown table of medians, p99 and ratios to the bare client.
# The VM runs 15-25 times slower than the host: only the ratios carry from
# machine to machine. Never part of the tests' pass or fail.
#
# Usage: scripts/bench.sh
# Runs scripts/setup.sh, builds the preset default, and keeps the raw figures
# and the table in build/default/bench-results/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/default
results=$build/bench-results

if [ "${RUN_IN_VM:-}" = 1 ]; then
    /usr/bin/python3 "$root/bench/repeat_rate.py" "$build/qxd7_demo" --sim "$build/sim/qxd7_sim" \
        --interface vcan0 | tee "$results/repeat_vcan.md"
    exec /usr/bin/python3 "$root/bench/side_by_side.py" "$build" "$results"
fi

"$root/scripts/setup.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target \
    qxd7_demo qxd7_sim qxd7_pcan_stand_in exchange_loop bare_status_client sleep_floor \
    startup_floor startup_part_0 startup_part_1 startup_part_2 startup_part_3 >/dev/null
rm -rf "$results"
mkdir -p "$results"
python3 "$root/bench/report_records.py" "$build/qxd7_demo" | tee "$results/report.md"
python3 "$root/bench/units_soak.py" "$build" 1000 | tee "$results/units.md"
python3 "$root/bench/script_memory.py" "$build/qxd7_demo" "$build/sim/libpcanbasic.so" | tee "$results/script_memory.md"
python3 "$root/bench/repeat_rate.py" "$build/qxd7_demo" --dll "$build/sim/libpcanbasic.so" | tee "$results/repeat.md"
python3 "$root/bench/side_by_side.py" "$build" "$results" --startup | tee "$results/startup_host.md"
echo "bench.sh: measuring in one VM boot; this takes a few minutes" >&2
VM_VCAN=1 VM_TIMEOUT=${VM_TIMEOUT:-1800} exec "$root/tests/vm/run-in-vm.sh" --share "$results" -- \
    /bin/bash "$root/scripts/bench.sh"
