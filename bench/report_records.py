#!/usr/bin/python3
"""report over many records, side by side with the least a reader must do.

  report_records.py QXD7_DEMO [COUNT]

Writes COUNT (default 10,000) records of a 12-line station script (about
5 KB each, as --result writes them) into a temporary folder, then in
interleaved runs times `qxd7_demo report FOLDER` and a python3 script that
only json.loads the same files, and takes the peak RSS of report over all of
them and over a quarter of them (the figures kept grow with the units and
values, not with the files). Prints one markdown table of medians. Never
part of the tests' pass or fail.
"""
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 7
LOAD_ONLY = "import json, os, sys\nfor root, _, names in os.walk(sys.argv[1]):\n" \
            "    for name in names:\n        with open(os.path.join(root, name), 'rb') as f:\n" \
            "            json.load(f)\n"
CHECKS = [("position_mm", "mm", 14.9, 15.1), ("current_ma_peak", "mA", None, 900), ("arrival_s", "s", 0, 0.5)]


def record(index, rng):
    start = "2026-12-31T%02d:%02d:%02d.000Z" % (8 + index // 3600 % 10, index // 60 % 60, index % 60)
    steps = []
    for line in range(1, 13):
        name, unit, low, high = CHECKS[line % 3]
        value = round(rng.gauss(15.0 if unit == "mm" else 780 if unit == "mA" else 0.3, 0.02), 3)
        steps.append({"line": line, "command": "expect %s %s %s" % (name, low, high), "outcome": "PASS",
                      "start_utc": start, "duration_s": 0.012,
                      "measurements": [{"name": name, "value": value, "unit": unit, "low": low, "high": high,
                                        "outcome": "PASS"}, {"name": "status", "value": 0, "unit": ""}],
                      "error": None, "error_code": None})
    return {"format": "qxd7_demo.result/1", "tool": {"name": "qxd7_demo", "version": "1.0.0"}, "station": "line-3",
            "transport": {"kind": "socketcan", "interface": "can0", "channel": None, "bitrate": None, "library": None},
            "dut": {"id": 1, "sn": "QXD7-2026-%06d" % (index * 7 // 8), "version": "QX-D7 FW 2.3.1 HW B 2026-06-18"},
            "script": {"path": "station.txt", "sha256": "b13cf573" * 8}, "start_utc": start, "end_utc": start,
            "duration_s": 0.243, "outcome": "PASS", "exit_status": 0, "error": None, "error_code": None,
            "run_id": None, "operator": None, "part": None, "lot": None, "steps": steps, "files": []}


def timed(command):
    """Seconds and peak RSS (KiB) of one run of command."""
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise SystemExit("%s failed: status %d" % (command[0], status))
    return time.perf_counter() - started, usage.ru_maxrss


def main():
    demo = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rng = random.Random(26)
    with tempfile.TemporaryDirectory(prefix="qxd7_report_bench_") as folder:
        quarter = os.path.join(folder, "quarter")
        os.makedirs(quarter)
        sizes = []
        for i in range(count):
            text = json.dumps(record(i, rng), indent=2)
            sizes.append(len(text))
            with open(os.path.join(quarter if i < count // 4 else folder, "r%06d.json" % i), "w") as f:
                f.write(text)
        report, python, rss = [], [], 0
        for _ in range(RUNS):
            seconds, peak = timed([demo, "report", folder])
            report.append(seconds)
            rss = max(rss, peak)
            python.append(timed([sys.executable, "-c", LOAD_ONLY, folder])[0])
        rss_quarter = max(timed([demo, "report", quarter])[1] for _ in range(3))
    report_s, python_s = statistics.median(report), statistics.median(python)
    print("| report over %d records (%.1f KB each) | median |" % (count, statistics.mean(sizes) / 1000))
    print("|---|---|")
    print("| `qxd7_demo report` | %.3f s |" % report_s)
    print("| python3, json.load of each file only | %.3f s |" % python_s)
    print("| ratio report / python3 | %.2f |" % (report_s / python_s))
    print("| peak RSS, all records / a quarter of them | %.1f MB / %.1f MB |" % (rss / 1024, rss_quarter / 1024))


if __name__ == "__main__":
    main()
