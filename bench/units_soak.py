#!/usr/bin/env python3
"""units over many plugged units on the stand-in library: the loop's memory
after unit 10 and after the last, its open file descriptors, its CPU while
it waits on an empty bus, and the session file's counts against a recount of
the records. A benchmark: it prints a markdown table and never fails a build.

Usage: bench/units_soak.py BUILD_DIR [UNITS]   (Linux: reads /proc)
"""

import glob
import json
import os
import subprocess
import sys
import tempfile
import time


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(stream, buffer, ending, timeout=30):
    """Reads until ending has come; the buffer keeps what came after it."""
    deadline = time.monotonic() + timeout
    while ending not in buffer[0]:
        if time.monotonic() > deadline:
            raise SystemExit("no %r in time; output so far ends %r" % (ending, buffer[0][-200:]))
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            raise SystemExit("the program ended; output ends %r" % buffer[0][-400:])
        buffer[0] += chunk
    buffer[0] = buffer[0].split(ending, 1)[1]


def main():
    build = sys.argv[1]
    units = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    with tempfile.TemporaryDirectory(prefix="qxd7_units_") as folder:
        plug = os.path.join(folder, "unit")
        script = os.path.join(folder, "s.txt")
        with open(script, "w") as f:
            f.write("read\nexpect status = 0\n")
        os.mkdir(os.path.join(folder, "r"))
        session = os.path.join(folder, "shift.jsonl")
        env = dict(os.environ, QXD7_SIM="delay=0;plug=" + plug)
        process = subprocess.Popen(
            [os.path.join(build, "qxd7_demo"), "--dll", os.path.join(build, "sim", "libpcanbasic.so"),
             "--result", os.path.join(folder, "r", "{sn}_{utc}.json"), "units", script, "--poll", "0.05",
             "--gone", "1", "--count", str(units), "--session", session],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        out = [b""]
        wait_for(process.stdout, out, "等待接入驱动器……\n".encode())
        # CPU while waiting on a bus with no unit, 5 s at --poll 0.05.
        before = cpu_seconds(process.pid)
        time.sleep(5)
        waiting_cpu = (cpu_seconds(process.pid) - before) / 5
        rss = {}
        fds = {}
        started = time.monotonic()
        for n in range(1, units + 1):
            with open(plug + ".new", "w") as f:
                f.write("sn=QXD7-%05d\n" % n)
            os.replace(plug + ".new", plug)
            wait_for(process.stdout, out, "请取下驱动器\n".encode())
            if n in (10, units):
                rss[n] = status_kb(process.pid, "VmRSS")
                fds[n] = len(os.listdir("/proc/%d/fd" % process.pid))
            if n < units:
                os.remove(plug)
                wait_for(process.stdout, out, "等待接入驱动器……\n".encode())
        elapsed = time.monotonic() - started
        process.wait(30)
        records = []
        for path in glob.glob(os.path.join(folder, "r", "*.json")):
            with open(path, encoding="utf-8") as f:
                records.append(json.load(f)["outcome"])
        with open(session, encoding="utf-8") as f:
            end = [json.loads(line) for line in f][-1]
        recount = (len(records), records.count("PASS"), records.count("FAIL"), records.count("ERROR"))
        counted = (end["tested"], end["passed"], end["failed"], end["errors"])
        print("| what | figure |")
        print("|---|---|")
        print("| units tested | %d in %.1f s (%.0f ms per unit, plug to verdict to removal) |"
              % (units, elapsed, 1000 * elapsed / units))
        print("| RSS after unit 10 / after unit %d | %d kB / %d kB (%+.1f %%) |"
              % (units, rss[10], rss[units], 100.0 * (rss[units] - rss[10]) / rss[10]))
        print("| open file descriptors after unit 10 / %d | %d / %d |" % (units, fds[10], fds[units]))
        print("| CPU while waiting, --poll 0.05, stand-in library | %.2f %% of a core |" % (100 * waiting_cpu))
        print("| session file's counts = a recount of the records | %s (%s) |"
              % ("yes" if counted == recount else "NO", counted))


if __name__ == "__main__":
    main()
