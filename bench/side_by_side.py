#!/usr/bin/python3
"""The measurements of scripts/bench.sh, run inside its VM (root, vcan0 up).

  side_by_side.py BUILD_DIR OUT_DIR
  side_by_side.py BUILD_DIR OUT_DIR --startup   only the start-up parts (the host)

Starts qxd7_sim on vcan0 (answering at once), measures qxd7_demo and the
library side by side with the bare C client and the usual tools, writes the
raw figures into OUT_DIR and prints one markdown table to stdout.
"""
import math
import os
import random
import re
import statistics
import subprocess
import sys
import time

BUILD, OUT = sys.argv[1], sys.argv[2]
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(BUILD, "qxd7_demo")
SIM = os.path.join(BUILD, "sim", "qxd7_sim")
STAND_IN = os.path.join(BUILD, "sim", "libpcanbasic.so")
LOOP = os.path.join(BUILD, "bench", "exchange_loop")
BARE = os.path.join(BUILD, "bench", "bare_status_client")
FLOOR = os.path.join(BUILD, "bench", "sleep_floor")
PYCAN = os.path.join(SOURCE, "bench", "python_can_status.py")
START_FLOOR = os.path.join(BUILD, "bench", "startup_floor")
START_PARTS = [os.path.join(BUILD, "bench", "startup_part_%d" % part) for part in range(4)]
PYTHON = "/usr/bin/python3"
IFACE = "vcan0"
ENV = dict(os.environ, QXD7_SIM="delay=0", LC_ALL="C.UTF-8")

# Enough chunks and rounds that two runs on a busy machine give one verdict.
EXCHANGES = 6000  # 60 interleaved chunks
EXCHANGE_CHUNK = 100
PROCESS_RUNS = 100
PYTHON_PROCESS_EVERY = 5  # a python-can script start takes seconds in the VM
WATCH_PERIODS = 250  # 5 s at 0.02 s
TIME_OUT_ROUNDS = 21
LATE_ROUNDS = 10  # of LATE_WAITS 20 ms time-outs of each kind, interleaved
LATE_WAITS = 20


def note(text):
    print(text, file=sys.stderr, flush=True)


class Run:
    """One finished child: wall time, its own resource usage, status, output."""

    def __init__(self, argv, env=ENV, stdout_path=os.devnull):
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
                   (os.POSIX_SPAWN_OPEN, 2, os.path.join(OUT, "stderr.txt"),
                    os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)]
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        self.wall = time.perf_counter() - start
        self.cpu = usage.ru_utime + usage.ru_stime
        self.switches = usage.ru_nvcsw + usage.ru_nivcsw
        self.status = os.waitstatus_to_exitcode(status)
        self.stdout_path = stdout_path

    def output(self):
        with open(self.stdout_path) as f:
            return f.read()


def spawn(argv, stdout_path):
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    return os.posix_spawnp(argv[0], argv, ENV, file_actions=actions)


def run_ok(argv, **kw):
    run = Run(argv, **kw)
    if run.status != 0:
        raise SystemExit("failed (%d): %s" % (run.status, " ".join(argv)))
    return run


def numbers(run):
    return [int(line) for line in run.output().split()]


def median(values):
    return statistics.median(values)


def p99(values):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.99 * len(ordered)) - 1)]


def save(name, values):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(str(v) for v in values) + "\n")


def listeners():
    count = 0
    for name in os.listdir("/proc/net/can"):
        if name.startswith("rcvlist_"):
            with open(os.path.join("/proc/net/can", name)) as f:
                count += sum(1 for line in f if line.split()[:1] == [IFACE])
    return count


def wait_for_listeners(want):
    while listeners() < want:
        time.sleep(0.01)


def has_python_can():
    return Run([PYTHON, "-c", "import can"]).status == 0


# ------------------------------------------------------------ measurements --

def per_exchange(pycan):
    """Loops of EXCHANGES exchanges each, run in interleaved chunks so that a
    slow spell of the VM falls on every program alike."""
    note("per exchange: loops of %d, in chunks of %d" % (EXCHANGES, EXCHANGE_CHUNK))
    programs = {"qxd7": [LOOP, "--interface", IFACE, "exchanges"], "bare": [BARE, IFACE],
                "bare-stamped": [BARE, "--stamped", IFACE]}
    if pycan:
        programs["python-can"] = [PYTHON, PYCAN, IFACE]
    for argv in programs.values():  # warm caches and page tables
        run_ok(argv + ["100"], stdout_path=os.path.join(OUT, "warm.txt"))
    result = {name: [] for name in programs}
    shuffle = random.Random(7)
    for _ in range(EXCHANGES // EXCHANGE_CHUNK):
        order = list(programs)
        shuffle.shuffle(order)
        for name in order:
            # The first exchange of a run pays for the process's cold start
            # (the VM translates its code anew), which the whole-process row
            # measures: each run makes one more exchange and drops the first.
            chunk = run_ok(programs[name] + [str(EXCHANGE_CHUNK + 1)], stdout_path=os.path.join(OUT, "chunk.txt"))
            result[name] += [ns / 1000 for ns in numbers(chunk)[1:]]
    for name, values in result.items():
        save("exchange_%s_us.txt" % name.replace("-", "_"), values)
    return result


def cansend_candump():
    """cansend and candump -n 1 for one exchange; None when candump bound too late."""
    out = os.path.join(OUT, "candump_one.txt")
    start = time.perf_counter()
    dump = spawn(["candump", "-n", "1", "-T", "1000", IFACE + ",101:7FF"], out)
    send = spawn(["cansend", IFACE, "001#A0"], os.devnull)
    os.waitpid(send, 0)
    os.waitpid(dump, 0)
    wall = time.perf_counter() - start
    with open(out) as f:
        return wall if f.read().strip() else None


def whole_process(pycan):
    note("whole process: %d interleaved runs of each" % PROCESS_RUNS)
    programs = {"qxd7": [DEMO, "--interface", IFACE, "read"], "bare": [BARE, IFACE]}
    if pycan:
        programs["python-can"] = [PYTHON, PYCAN, IFACE]
    wall = {name: [] for name in list(programs) + ["cansend+candump"]}
    lost = 0
    shuffle = random.Random(12)
    for round_ in range(PROCESS_RUNS):
        order = [name for name in list(programs) + ["cansend+candump"]
                 if name != "python-can" or round_ % PYTHON_PROCESS_EVERY == 0]
        shuffle.shuffle(order)
        for name in order:
            if name == "cansend+candump":
                got = cansend_candump()
                while got is None:
                    lost += 1
                    got = cansend_candump()
                wall[name].append(got * 1000)
            else:
                wall[name].append(run_ok(programs[name]).wall * 1000)
    for name, values in wall.items():
        save("process_%s_ms.txt" % name.replace("+", "_"), values)
    return wall, lost


def startup_parts():
    """Empty processes, each with one more part of the program's start, and
    `qxd7_demo --version`, in interleaved runs: each part's price is the
    difference of two medians."""
    note("start-up parts: %d interleaved runs of each" % PROCESS_RUNS)
    programs = {"C": [START_FLOOR], "C++ runtime": [START_PARTS[0]], "libm": [START_PARTS[1]],
                "classic locale": [START_PARTS[2]], "standard streams": [START_PARTS[3]],
                "qxd7_demo --version": [DEMO, "--version"]}
    wall = {name: [] for name in programs}
    shuffle = random.Random(17)
    for _ in range(PROCESS_RUNS):
        order = list(programs)
        shuffle.shuffle(order)
        for name in order:
            wall[name].append(run_ok(programs[name]).wall * 1000)
    save("startup_parts_ms.txt", ["%s: %s" % (name, " ".join("%.3f" % v for v in values))
                                  for name, values in wall.items()])
    return {name: median(values) for name, values in wall.items()}


def peak_rss(pycan):
    """Peak RSS in KiB, by GNU time: a child spawned from this Python process
    would report the parent's size, which it had until its exec."""
    note("peak RSS")
    programs = {"qxd7": [DEMO, "--interface", IFACE, "read"], "bare": [BARE, IFACE],
                "cansend": ["cansend", IFACE, "001#A0"]}
    if pycan:
        programs["python-can"] = [PYTHON, PYCAN, IFACE]
    report = os.path.join(OUT, "time.txt")
    rss = {name: [] for name in programs}
    for _ in range(5):
        for name, argv in programs.items():
            run_ok(["/usr/bin/time", "-f", "%M", "-o", report] + argv)
            with open(report) as f:
                rss[name].append(int(f.read().split()[-1]))
    return rss


def parse_candump_times(text):
    return [float(m.group(1)) for m in re.finditer(r"^\s*\((\d+\.\d+)\)\s+\S+\s+001\s", text, re.M)]


def period_figures(starts, interval):
    periods = [(b - a) * 1000 for a, b in zip(starts, starts[1:])]
    errors = [p - interval * 1000 for p in periods]
    # The period a straight line through all the starts gives: one late start
    # (the stand-in path's first query is one) hardly moves it, where it
    # would move the span from the first start to the last.
    period = statistics.linear_regression(range(len(starts)), starts).slope
    return {"median": median(errors), "p99": p99(errors), "drift": (period / interval - 1) * 100,
            "rate": 1 / period, "periods": len(periods)}


def watch_on_vcan():
    note("watch --interval 0.02 on %s, %d periods" % (IFACE, WATCH_PERIODS))
    out = os.path.join(OUT, "watch_candump.txt")
    before = listeners()
    dump = spawn(["candump", "-ta", "-n", str(WATCH_PERIODS + 1), "-T", "3000", IFACE + ",001:7FF"], out)
    wait_for_listeners(before + 1)
    run_ok([DEMO, "--interface", IFACE, "watch", "--count", str(WATCH_PERIODS + 1), "--interval", "0.02"])
    os.wait4(dump, 0)
    with open(out) as f:
        starts = parse_candump_times(f.read())
    if len(starts) != WATCH_PERIODS + 1:
        raise SystemExit("candump saw %d of %d requests" % (len(starts), WATCH_PERIODS + 1))
    return period_figures(starts, 0.02)


def watch_through_stand_in():
    """The PCAN path: each status line's arrival on a pipe."""
    note("watch --interval 0.02 through the stand-in library, %d periods" % WATCH_PERIODS)
    child = subprocess.Popen([DEMO, "--dll", STAND_IN, "watch", "--count", str(WATCH_PERIODS + 1),
                              "--interval", "0.02"], stdout=subprocess.PIPE, env=ENV)
    starts = []
    for _ in child.stdout:
        starts.append(time.monotonic())
    if child.wait() != 0 or len(starts) != WATCH_PERIODS + 1:
        raise SystemExit("watch through the stand-in failed")
    save("watch_stand_in_s.txt", starts)
    return period_figures(starts, 0.02)


def time_out_waits():
    """CPU and wake-ups of a 2 s wait, each program measuring the wait alone."""
    note("waiting out 2 s time-outs")
    programs = {
        "pcan": [LOOP, "--dll", STAND_IN, "wait-cost", "2000"],
        "socketcan": [LOOP, "--interface", IFACE, "wait-cost", "2000"],
        "floor": [FLOOR, "2000"],
    }
    cpu = {name: [] for name in programs}
    wakeups = {name: [] for name in programs}
    shuffle = random.Random(5)
    path = os.path.join(OUT, "wait_cost.txt")
    for _ in range(TIME_OUT_ROUNDS):
        order = list(programs)
        shuffle.shuffle(order)
        for name in order:
            cpu_ns, wall_ns, switches = numbers(run_ok(programs[name], stdout_path=path))
            cpu[name].append(cpu_ns / wall_ns * 100)
            wakeups[name].append(switches / (wall_ns / 1e9))
    save("timeout_cpu_percent.txt", ["%s %s" % (name, " ".join("%.3f" % v for v in values))
                                     for name, values in cpu.items()])
    # The PCAN path against the floor measured right beside it, round by round.
    cpu["pcan/floor"] = [p / f for p, f in zip(cpu["pcan"], cpu["floor"])]
    # How late a 20 ms time-out ends, beside a bare wait of the same kind in
    # the same boot: sleeps of at most 1 ms until the deadline.
    waits = ["20", str(LATE_WAITS)]
    path = os.path.join(OUT, "late.txt")
    programs = {
        "pcan": [LOOP, "--dll", STAND_IN, "timeout"] + waits,
        "socketcan": [LOOP, "--interface", IFACE, "timeout"] + waits,
        "bare": [FLOOR, "late"] + waits,
    }
    late = {name: [] for name in programs}
    for _ in range(LATE_ROUNDS):
        order = list(programs)
        shuffle.shuffle(order)
        for name in order:
            late[name] += [ns / 1e6 for ns in numbers(run_ok(programs[name], stdout_path=path))]
    for name, values in late.items():
        save("timeout_late_%s_ms.txt" % name, values)
    return ({name: median(v) for name, v in cpu.items()}, {name: median(v) for name, v in wakeups.items()}, late)


# ------------------------------------------------------------------ report --

def us(value):
    return "%.0f µs" % value if value >= 100 else "%.1f µs" % value


def ms(value):
    return "%.2f ms" % value


def ratio(a, b):
    return "%.2f×" % (a / b)


def signed_ms(value):
    return "%+.3f ms" % value


def verdict(ok):
    return "met" if ok else "**not met**"


def needed(path):
    """The shared libraries an executable names (each costs start-up time)."""
    text = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    return ", ".join(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", text)) or "none"


def startup_row(startup):
    parts = list(startup)
    steps = ["+ %s %+.2f ms" % (name, startup[name] - startup[before])
             for before, name in zip(parts[:-2], parts[1:-1])]
    steps.append("the rest of `--version` %+.2f ms" % (startup[parts[-1]] - startup[parts[-2]]))
    return ["start-up, an empty process, %d interleaved runs: median" % PROCESS_RUNS,
            "`--version` %s" % ms(startup["qxd7_demo --version"]), "C %s" % ms(startup["C"]),
            ratio(startup["qxd7_demo --version"], startup["C"]),
            "parts added one by one (bench/startup_part.cpp): " + "; ".join(steps), "–"]


def table(exchange, process, startup, rss, lost, watch, stand_in_watch, cpu, wakeups, late, pycan):
    rows = []
    q, b, s = exchange["qxd7"], exchange["bare"], exchange["bare-stamped"]
    # The library keeps the kernel's receive time of each frame: its floor is
    # the bare client taking each reply with that time stamp (recvmsg).
    others = "bare client with the kernel time stamp (`recvmsg`, `SO_TIMESTAMPNS`) %s / %s; qxd7 %s / %s of it" % (
        us(median(s)), us(p99(s)), ratio(median(q), median(s)), ratio(p99(q), p99(s)))
    if pycan:
        p = exchange["python-can"]
        others += "; python-can %s (%s) / %s (%s)" % (us(median(p)), ratio(median(p), median(b)), us(p99(p)),
                                                      ratio(p99(p), p99(b)))
    rows.append(["one status exchange, %d in interleaved runs of %d after a first: median / p99" % (
                     len(q), EXCHANGE_CHUNK),
                 "%s / %s" % (us(median(q)), us(p99(q))), "%s / %s" % (us(median(b)), us(p99(b))),
                 "%s / %s" % (ratio(median(q), median(b)), ratio(p99(q), p99(b))), others,
                 "≤ 1.05× of the time-stamped client, median and p99: %s" % verdict(
                     median(q) / median(s) <= 1.05 and p99(q) / p99(s) <= 1.05)])
    q, b, c = process["qxd7"], process["bare"], process["cansend+candump"]
    others = "`cansend` + `candump -n 1` %s (%s)" % (ms(median(c)), ratio(median(c), median(b)))
    if pycan:
        p = process["python-can"]
        others += "; python-can script %s (%s, %d runs)" % (ms(median(p)), ratio(median(p), median(b)), len(p))
    rows.append(["`read` as a whole process, start to exit, %d interleaved runs: median / p99" % len(q),
                 "%s / %s" % (ms(median(q)), ms(p99(q))), "%s / %s" % (ms(median(b)), ms(p99(b))),
                 "%s / %s" % (ratio(median(q), median(b)), ratio(p99(q), p99(b))), others,
                 "≤ 1.1×: %s" % verdict(median(q) / median(b) <= 1.1)])
    rows.append(["`watch --interval 0.02`, start-to-start error of the request frames (`candump -ta`): "
                 "median / p99; drift over %d periods" % watch["periods"],
                 "%s / %s; drift %+.3f %% (%.2f queries/s for 50)" % (
                     signed_ms(watch["median"]), signed_ms(watch["p99"]), watch["drift"], watch["rate"]),
                 "–", "–",
                 "stand-in path, by status line: %s / %s; drift %+.3f %%" % (
                     signed_ms(stand_in_watch["median"]), signed_ms(stand_in_watch["p99"]),
                     stand_in_watch["drift"]),
                 "≤ 0.1 ms, ≤ 0.1 %%: %s" % verdict(abs(watch["median"]) <= 0.1 and abs(watch["drift"]) <= 0.1)])
    rows.append(["waiting out a 2 s time-out, PCAN path (stand-in): CPU, wake-ups",
                 "%.2f %% of a core, %.0f wake-ups/s" % (cpu["pcan"], wakeups["pcan"]),
                 "–", "%.2f× of the floor (median of %d rounds)" % (cpu["pcan/floor"], TIME_OUT_ROUNDS),
                 "bare loop of 1 ms sleeps (the floor): %.2f %%, %.0f wake-ups/s; SocketCAN path: %.2f %%, "
                 "%.0f wake-ups/s" % (cpu["floor"], wakeups["floor"], cpu["socketcan"], wakeups["socketcan"]),
                 "≤ 1.1× floor: %s" % verdict(cpu["pcan/floor"] <= 1.1)])
    lp, ls, lb = late["pcan"], late["socketcan"], late["bare"]
    rows.append(["a 20 ms time-out ends after T by: median / p99 of %d, interleaved with a bare wait of 1 ms "
                 "sleeps (the floor)" % len(lp),
                 "PCAN %s / %s" % (ms(median(lp)), ms(p99(lp))), "–",
                 "%+.3f ms / %+.3f ms beside the floor" % (median(lp) - median(lb), p99(lp) - p99(lb)),
                 "floor %s / %s; SocketCAN %s / %s" % (ms(median(lb)), ms(p99(lb)), ms(median(ls)), ms(p99(ls))),
                 "PCAN path ≤ floor + 0.1 ms: %s" % verdict(
                     0 <= min(lp) and median(lp) <= median(lb) + 0.1 and p99(lp) <= p99(lb) + 0.1)])
    rows.append(startup_row(startup))
    rq, rb, rc = median(rss["qxd7"]), median(rss["bare"]), median(rss["cansend"])
    others = "`cansend` %.2f MB" % (rc / 1024)
    if pycan:
        others += "; python-can script %.1f MB" % (median(rss["python-can"]) / 1024)
    rows.append(["peak RSS of `read`", "%.2f MB" % (rq / 1024), "%.2f MB" % (rb / 1024), ratio(rq, rb), others,
                 "≤ 3 MB: %s" % verdict(rq <= 3 * 1024)])

    lines = ["| what | qxd7_demo | bare C client | ratio | others | goal |", "|---|---|---|---|---|---|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines.append("")
    lines.append("Shared libraries loaded at start: qxd7_demo %s; bare client %s." % (
        needed(DEMO), needed(BARE)))
    if lost:
        lines.append("(`candump` bound after the reply in %d of the `cansend` runs; those were run again.)" % lost)
    return "\n".join(lines)


def main():
    os.makedirs(OUT, exist_ok=True)
    if sys.argv[3:] == ["--startup"]:  # on the host, before the VM
        print("| what | qxd7_demo | bare C | ratio | others | goal |\n|---|---|---|---|---|---|\n| " +
              " | ".join(startup_row(startup_parts())) + " |", flush=True)
        return
    sim_log = os.path.join(OUT, "qxd7_sim.txt")
    before = listeners()
    sim = spawn([SIM, "--interface", IFACE, "--settings", "delay=0"], sim_log)
    try:
        wait_for_listeners(before + 1)
        pycan = has_python_can()
        if not pycan:
            note("python3-can is not installed: its rows are left out")
        exchange = per_exchange(pycan)
        process, lost = whole_process(pycan)
        startup = startup_parts()
        rss = peak_rss(pycan)
        watch = watch_on_vcan()
        stand_in_watch = watch_through_stand_in()
        cpu, wakeups, late = time_out_waits()
    finally:
        os.kill(sim, 15)
        os.waitpid(sim, 0)
    report = table(exchange, process, startup, rss, lost, watch, stand_in_watch, cpu, wakeups, late, pycan)
    with open(os.path.join(OUT, "table.md"), "w") as f:
        f.write(report + "\n")
    print(report, flush=True)


main()
