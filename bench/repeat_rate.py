#!/usr/bin/python3
"""A repeat block beside the same lines written out, and its memory.

  repeat_rate.py QXD7_DEMO --dll STAND_IN_LIBRARY [CYCLES]
  repeat_rate.py QXD7_DEMO --sim QXD7_SIM --interface vcan0 [CYCLES]

Runs `repeat CYCLES` of one `read` beside a script of CYCLES `read` lines,
interleaved, on the simulated drive answering at once (the stand-in adapter
library, or qxd7_sim started on the interface), output to a pipe, and prints
one markdown table: the median rate of each, the block's rate as a share of
the lines' (goal: at least 95 %), and the block's peak RSS and record size
after 1,000 and after CYCLES cycles with --result --junit --cycles (goals:
within 5 % of each other; the record at most 64 KB). Never part of the tests'
pass or fail.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 7


def measured(command, env):
    """Seconds and peak RSS (KiB) of one run of command, its output read through a pipe."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    for _ in iter(lambda: process.stdout.read(1 << 16), b""):
        pass
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise SystemExit("%s failed: status %d" % (" ".join(command), status))
    return time.perf_counter() - started, usage.ru_maxrss


def main():
    args = sys.argv[1:]
    demo = args.pop(0)
    transport, sim = [], None
    while args and args[0].startswith("--"):
        option, value = args.pop(0), args.pop(0)
        if option == "--sim":
            sim = value
        else:
            transport += [option, value]
    cycles = int(args[0]) if args else 100000
    env = dict(os.environ, QXD7_SIM="delay=0")
    simulator = None
    if sim:
        interface = transport[transport.index("--interface") + 1]
        simulator = subprocess.Popen([sim, "--interface", interface, "--settings", "delay=0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        simulator.stdout.readline()  # its ready line
    try:
        with tempfile.TemporaryDirectory(prefix="qxd7_repeat_bench_") as folder:
            def script(name, text):
                path = os.path.join(folder, name)
                with open(path, "w") as f:
                    f.write(text)
                return path

            block = script("block.txt", "repeat %d\nread\nend\n" % cycles)
            lines = script("lines.txt", "read\n" * cycles)
            block_seconds, line_seconds = [], []
            for _ in range(ROUNDS):
                block_seconds.append(measured([demo] + transport + ["run", block], env)[0])
                line_seconds.append(measured([demo] + transport + ["run", lines], env)[0])
            block_rate = cycles / statistics.median(block_seconds)
            line_rate = cycles / statistics.median(line_seconds)
            share = block_rate / line_rate
            place = "SocketCAN %s" % transport[-1] if sim else "stand-in library"
            print("| `repeat %s` of one `read` (%s) | median | goal |" % ("{:,}".format(cycles), place))
            print("|---|---|---|")
            print("| lines written out | %.0f reads/s | |" % line_rate)
            print("| block | %.0f cycles/s (%.1f %% of the lines) | >= 95 %%: %s |" %
                  (block_rate, 100 * share, "met" if share >= 0.95 else "not met"))
            memory = {}
            for count in (1000, cycles):
                recorded = script("recorded-%d.txt" % count, "repeat %d --cycles %s\nread\nexpect status = 0\nend\n" %
                                  (count, os.path.join(folder, "c-%d.csv" % count)))
                result = os.path.join(folder, "r-%d.json" % count)
                words = transport + ["--result", result, "--junit", os.path.join(folder, "r-%d.xml" % count),
                                     "run", recorded]
                peak = max(measured([demo] + words, env)[1] for _ in range(3))
                memory[count] = (peak, os.path.getsize(result))
            small, large = memory[1000], memory[cycles]
            growth = large[0] / small[0] - 1
            print("| peak RSS with --result --junit --cycles | %.1f MB after 1,000, %.1f MB after %s (%+.1f %%) | "
                  "within 5 %%: %s |" % (small[0] / 1024, large[0] / 1024, "{:,}".format(cycles), 100 * growth,
                                         "met" if abs(growth) <= 0.05 else "not met"))
            print("| JSON record | %.1f KB after 1,000, %.1f KB after %s | <= 64 KB: %s |" %
                  (small[1] / 1024, large[1] / 1024, "{:,}".format(cycles), "met" if large[1] <= 65536 else "not met"))
    finally:
        if simulator:
            simulator.terminate()
            simulator.wait()


if __name__ == "__main__":
    main()
