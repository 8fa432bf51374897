#!/usr/bin/python3
"""A long script's peak memory, with and without its records.

  script_memory.py QXD7_DEMO STAND_IN_LIBRARY [LINES]

Runs a script of LINES (default 100,000) `read` lines through the stand-in
adapter library (the simulated drive answering at once) without a record,
with --result, with --junit and with both, and prints one markdown table of
the peak RSS (the largest of a few runs) and the median time of each, beside
a single `read`. The run keeps the parsed script and, per step, only what its
records need: the goals are below 40 MB without a record and below 64 MB
with both. Never part of the tests' pass or fail.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 3
GOALS_MB = {"no record": 40, "--result --junit": 64}


def measured(command, env):
    """Seconds and peak RSS (KiB) of one run of command."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise SystemExit("%s failed: status %d" % (" ".join(command), status))
    return time.perf_counter() - started, usage.ru_maxrss


def main():
    demo, library = sys.argv[1], sys.argv[2]
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    env = dict(os.environ, QXD7_SIM="delay=0")
    with tempfile.TemporaryDirectory(prefix="qxd7_script_bench_") as folder:
        script = os.path.join(folder, "s.txt")
        with open(script, "w") as f:
            f.write("read\n" * lines)
        result, junit = os.path.join(folder, "r.json"), os.path.join(folder, "r.xml")
        cases = [("single `read`", ["read"]),
                 ("no record", ["run", script]),
                 ("--result", ["--result", result, "run", script]),
                 ("--junit", ["--junit", junit, "run", script]),
                 ("--result --junit", ["--result", result, "--junit", junit, "run", script])]
        print("| {:,}-line `read` script | peak RSS | median time | goal |".format(lines))
        print("|---|---|---|---|")
        for name, words in cases:
            runs = [measured([demo, "--dll", library] + words, env) for _ in range(RUNS)]
            peak_mb = max(rss for _, rss in runs) / 1024
            goal = GOALS_MB.get(name)
            verdict = "" if goal is None else "< %d MB: %s" % (goal, "met" if peak_mb < goal else "not met")
            print("| %s | %.1f MB | %.2f s | %s |" % (name, peak_mb, statistics.median(s for s, _ in runs), verdict))


if __name__ == "__main__":
    main()
