"""repeat blocks in scripts against the simulated drive of the stand-in
PCAN-Basic library: the pre-check's refusals (nothing sent), the output of a
block in a pipe and on a terminal, the cycles CSV and the record's figures
against each other, the first failing cycle that the drive's schedule
predicts (fault_at_move=, wear=), --max-failures, --for, and a stop."""

import csv
import json
import math
import os
import re
import signal
import shutil
import statistics
import time
import unittest

from cli_harness import config, error, host_path, run
from record_case import NO_RECORD_READERS, RecordCase, jsonschema, junitparser
from stand_in import STAND_IN
from test_interrupt import Tmux, needs_tmux

try:
    from drift_page_check import DriftChart, check_drift_page
except ImportError:  # it needs POSIX descriptors; the program under test may still be a Windows one
    check_drift_page = None

AT_REST = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
# A move of 10 mm at full speed, checked every millisecond, settled at once.
FAST = "--wait 2 --speed 65535 --interval 0.001 --settle 0"
CYCLE_TIME = re.compile(r"（用时 \d+\.\d{3} 秒）")


def timeless(text):
    """Output with the cycle times, which vary, as T."""
    return CYCLE_TIME.sub("（用时 T 秒）", text)


def passed_lines(first, last):
    return "".join("第 %d 次：通过（用时 T 秒）\n" % k for k in range(first, last + 1))


def total(cycles, passed, failed, first_failed=None):
    text = "重复结束：共 %d 次，通过 %d 次，未通过 %d 次\n" % (cycles, passed, failed)
    return text + ("第一次未通过：第 %d 次\n" % first_failed if first_failed else "")


@unittest.skipIf(jsonschema is None, NO_RECORD_READERS)
class RepeatCase(RecordCase):
    def file(self, name):
        return self.path(name)

    def script(self, text):
        path = self.file("burn-in.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_script(self, text, *options):
        return run(["--dll", STAND_IN] + list(options) + ["run", self.script(text)])

    def cycles_csv(self, name="cycles.csv"):
        with open(self.file(name), encoding="utf-8", newline="") as f:
            return list(csv.DictReader(f))

    def record(self, name="r.json"):
        """The JSON record, held against the schema."""
        with open(self.file(name), encoding="utf-8") as f:
            record = json.load(f)
        self.validator.validate(record)
        return record

    def files(self, record):
        """The record's files, each path as this host names it."""
        return [dict(f, path=host_path(f["path"])) for f in record["files"]]

    def junit_cases(self, name="r.xml"):
        """Per testcase of the JUnit file (read by junitparser): its name, result kinds and system-out."""
        suite = next(iter(junitparser.JUnitXml.fromfile(self.file(name))))
        return {case.name: ([type(r).__name__ for r in case.result], case.system_out or "") for case in suite}


class Refusals(RepeatCase):
    def test_the_pre_check_refuses_a_wrong_block_before_anything_is_sent(self):
        cases = [
            ("end without repeat", "read\nend\n", 2, "end 前面没有 repeat"),
            ("repeat without end", "read\nrepeat 3\nread\n", 2, "repeat 没有对应的 end"),
            ("nested", "repeat 3\nread\nrepeat 2\nread\nend\nend\n", 3, "repeat 不能嵌套"),
            ("empty block", "repeat 3\nend\n", 2, "重复块中没有命令"),
            ("words after end", "repeat 3\nread\nend now\n", 3, "end 后面不能有其他内容"),
            ("count 0", "repeat 0\nread\nend\n", 1, "重复次数必须为 1～10000000 的整数"),
            ("count too large", "repeat 10000001\nread\nend\n", 1, "重复次数必须为 1～10000000 的整数"),
            ("count not whole", "repeat 2.5\nread\nend\n", 1, "重复次数必须为 1～10000000 的整数"),
            ("count in hex", "repeat 0x10\nread\nend\n", 1, "重复次数必须为 1～10000000 的整数"),
            ("no count", "repeat\nread\nend\n", 1, "repeat 需要次数或 --for 时长"),
            ("count and duration", "repeat 3 --for 1m\nread\nend\n", 1, "repeat 只能给出次数或 --for 时长中的一个"),
            ("no unit", "repeat --for 90\nread\nend\n", 1, "重复时长必须为 1 秒～30 天（如 90s、30m、8h、2d）"),
            ("under a second", "repeat --for 0.5s\nread\nend\n", 1, "重复时长必须为 1 秒～30 天（如 90s、30m、8h、2d）"),
            ("over 30 days", "repeat --for 31d\nread\nend\n", 1, "重复时长必须为 1 秒～30 天（如 90s、30m、8h、2d）"),
            ("a sign", "repeat --for -5m\nread\nend\n", 1, "重复时长必须为 1 秒～30 天（如 90s、30m、8h、2d）"),
            ("bad failures", "repeat 3 --max-failures -1\nread\nend\n", 1, "允许未通过次数必须为 0～10000000 的整数"),
            ("unknown option", "repeat 3 --csv c.csv\nread\nend\n", 1, "未知参数：--csv"),
            ("missing value", "repeat 3 --cycles\nread\nend\n", 1, "缺少参数值：--cycles"),
            ("--csv inside", "repeat 3\nwatch --count 2 --csv w.csv\nend\n", 2, "重复块中的命令不能使用 --csv 或 --plot"),
            ("--plot inside", "repeat 3\nmove-mm 10 --wait 1 --plot p.html\nend\n", 2,
             "重复块中的命令不能使用 --csv 或 --plot"),
            ("quit inside", "repeat 3\nread\nquit\nend\n", 3, "重复块中不能使用命令：quit"),
            ("an error inside", "repeat 3\nbogus\nend\n", 2, "未知命令，请输入菜单编号或 h 查看帮助：bogus"),
            # An expect inside a block checks a value of the same cycle: one measured before the block is not.
            ("expect of a value before the block", "read\nrepeat 3\nsleep 0.01\nexpect status = 0\nend\n", 4,
             "前面没有测量 status 的命令"),
            ("expect of a stale value", "repeat 3\nread\nclear\nexpect status = 0\nend\n", 4,
             "第 3 行之后没有重新测量 status"),
            # After the block, a line of the block measured it.
            ("stale after the block", "repeat 3\nread\nend\nclear\nexpect status = 0\n", 5,
             "第 4 行之后没有重新测量 status"),
        ]

        def run_case(name, text, line, message):
            self.simulate()
            self.assertOutcome(self.run_script(text), 1, "", error("第 %d 行：%s" % (line, message)))
            self.assertFalse(os.path.exists(self.log_path), "the adapter was not even loaded")

        self.check_table(cases, run_case)

    def test_a_refused_block_is_in_the_record(self):
        self.simulate()
        outcome = self.run_script("read\nrepeat 3\nread\nend\nend\n", "--result", self.file("r.json"))
        self.assertOutcome(outcome, 1, "", error("第 5 行：end 前面没有 repeat"))
        steps = [(s["line"], s["command"], s["outcome"], s["error_code"]) for s in self.record()["steps"]]
        # The block's own end is no step; the one refused is.
        self.assertEqual(steps, [(1, "read", "SKIPPED", None), (2, "repeat 3", "SKIPPED", None),
                                 (3, "read", "SKIPPED", None), (5, "end", "ERROR", "script_refused")])

    def test_a_blocks_files_are_recording_files_of_the_run(self):
        self.simulate()
        same = self.file("same.csv")
        outcome = self.run_script("read\nrepeat 3 --cycles %s\nread\nend\n" % same, "--trace", same)
        self.assertOutcome(outcome, 1, "", error("同一个文件不能用于两种记录：" + same))
        self.assertFalse(os.path.exists(same))
        # A folder that is not there fails the block before its first cycle, as a move's --csv fails the move.
        self.simulate("delay=0")
        missing = self.file("none/c.csv")
        rc, out, err = self.run_script("read\nrepeat 3 --cycles %s\nread\nend\n" % missing)
        self.assertEqual((rc, err.decode()), (1, error("第 2 行：无法写入 CSV 文件：" + missing)))
        self.assertTrue(out.decode().endswith("[1] read\n" + AT_REST + "[2] repeat 3 --cycles %s\n" % missing))
        self.assertEqual(self.written().count("write 001 1 A0"), 1)

    def test_repeat_and_end_are_script_lines_only(self):
        self.assertRun(["--dry-run", "repeat", "3"], 1, "", error("repeat 只能用在脚本中"))
        self.assertRun(["--dry-run", "end"], 1, "", error("end 只能用在脚本中"))


class Blocks(RepeatCase):
    def test_a_block_in_a_pipe_prints_a_line_per_cycle_and_its_totals(self):
        self.simulate("delay=0")
        text = "read\nrepeat 4 --cycles %s\nread\nexpect position_mm 15 15.01\nsn\nend\nexpect position_raw = 2048\n" % (
            self.file("cycles.csv"))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"), "--junit", self.file("r.xml"))
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(timeless(out.decode()),
                         "设备 SN：QXD7-2026-000123\n设备版本：QX-D7 FW 2.3.1 HW B 2026-06-18\n"
                         "[1] read\n" + AT_REST + "[2] " + text.splitlines()[1] + "\n" + passed_lines(1, 4) +
                         total(4, 4, 0) + "[7] expect position_raw = 2048\n检查通过：position_raw = 2048（应为 2048）\n")
        rows = self.cycles_csv()
        self.assertEqual(list(rows[0].keys()),
                         ["cycle", "start_utc", "duration_s", "outcome", "error_code", "L3.position_mm",
                          "L3.position_raw", "L3.speed", "L3.current_ma", "L3.status", "L5.sn"])
        self.assertEqual([(r["cycle"], r["outcome"], r["error_code"], r["L3.position_mm"], r["L3.status"], r["L5.sn"])
                          for r in rows], [(str(k), "PASS", "", "15.004", "0x00", "QXD7-2026-000123") for k in range(1, 5)])
        record = self.record()
        self.assertEqual(record["outcome"], "PASS")
        steps = {s["line"]: s for s in record["steps"]}
        self.assertEqual(sorted(steps), [1, 2, 3, 4, 5, 7])
        self.assertEqual(steps[2]["repeat"], {
            "count": 4, "for": None, "for_s": None, "max_failures": 0, "cycles_file": self.file("cycles.csv"),
            "plot_file": None, "cycles": 4, "passed": 4, "failed": 0, "first_failed_cycle": None,
            "stopped_in_cycle": None})
        self.assertEqual(steps[4]["figures"], [{
            "name": "position_mm", "unit": "mm", "n": 4, "min": 15.004, "mean": 15.004, "max": 15.004, "sd": 0,
            "first": 15.004, "last": 15.004, "low": 15, "high": 15.01, "failed_cycles": 0,
            "first_failed_cycle": None}])
        self.assertEqual(steps[5]["figures"][0], {"name": "sn", "unit": "", "n": 4, "min": None, "mean": None,
                                                  "max": None, "sd": None, "first": "QXD7-2026-000123",
                                                  "last": "QXD7-2026-000123"})
        self.assertEqual([s["cycles"] for s in (steps[3], steps[4], steps[5])],
                         [{"count": 4, "failed": 0, "first_failed_cycle": None}] * 3)
        self.assertIn({"kind": "csv", "path": self.file("cycles.csv"), "given": self.file("cycles.csv")},
                      self.files(record))
        results, out = self.junit_cases()["[4] expect position_mm 15 15.01"]
        self.assertEqual((results, out), ([], "cycles = 4, failed = 0\nposition_mm: n = 4, min = 15.004, mean = 15.004, "
                                             "max = 15.004, sd = 0, first = 15.004, last = 15.004, failed_cycles = 0\n"))

    def test_fault_at_move_fails_the_cycle_the_drive_predicts(self):
        # Two moves a cycle: the 7th move is the first of cycle 4.
        self.simulate("delay=0;fault_at_move=7")
        text = ("repeat 10 --cycles %s\nclear\nmove-mm 10 %s\nmove-mm 0 %s\nend\nread\n" %
                (self.file("cycles.csv"), FAST, FAST))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"), "--junit", self.file("r.xml"))
        message = "第 3 行：驱动器报告状态码 0x10，未确认到位（当前 5.004 mm，目标 10.000 mm）"
        self.assertEqual((rc, err.decode()), (1, error(message)))
        out = timeless(out.decode())
        # Only the failing line's output shows, then the cycle's line and the totals; nothing after the block runs.
        self.assertRegex(out, r"\[1\] repeat 10 .*\n" + re.escape(passed_lines(1, 3)) +
                         r"\[3\] move-mm 10 .*\n目标已发送：10\.000 mm.*\n(位移=.*\n)+" +
                         re.escape("第 4 次：未通过：" + message + "\n" + total(4, 3, 1, 4)) + "$")
        rows = self.cycles_csv()
        self.assertEqual([(r["cycle"], r["outcome"], r["error_code"]) for r in rows],
                         [("1", "PASS", ""), ("2", "PASS", ""), ("3", "PASS", ""), ("4", "FAIL", "status_code")])
        self.assertEqual((rows[3]["L3.status"], rows[3]["L3.arrival_s"], rows[3]["L4.position_mm"]), ("0x10", "", ""))
        record = self.record()
        steps = {s["line"]: s for s in record["steps"]}
        self.assertEqual((record["outcome"], record["error"], record["error_code"]), ("FAIL", message, "status_code"))
        self.assertEqual((steps[1]["outcome"], steps[1]["repeat"]["cycles"], steps[1]["repeat"]["failed"],
                          steps[1]["repeat"]["first_failed_cycle"]), ("FAIL", 4, 1, 4))
        self.assertEqual((steps[3]["outcome"], steps[3]["error"], steps[3]["cycles"]),
                         ("FAIL", "第 4 次：" + message, {"count": 4, "failed": 1, "first_failed_cycle": 4}))
        self.assertEqual((steps[4]["outcome"], steps[4]["cycles"]["count"]), ("PASS", 3))
        self.assertEqual(steps[6]["outcome"], "SKIPPED")
        suite = next(iter(junitparser.JUnitXml.fromfile(self.file("r.xml"))))
        failing = next(case for case in suite if case.name == "[3] move-mm 10 " + FAST)
        self.assertEqual([(type(r).__name__, r.message) for r in failing.result], [("Failure", "第 4 次：" + message)])

    def test_max_failures_counts_failing_cycles_and_goes_on(self):
        # The 3rd move, the first of cycle 2, faults; the clear that begins the next cycle lets it move again.
        self.simulate("delay=0;fault_at_move=3")
        text = ("repeat 6 --max-failures 2 --cycles %s\nclear\nmove-mm 10 %s\nmove-mm 0 %s\nend\n" %
                (self.file("cycles.csv"), FAST, FAST))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"), "--junit", self.file("r.xml"))
        self.assertEqual((rc, err), (0, b""))
        out = timeless(out.decode())
        self.assertIn(passed_lines(1, 1), out)
        self.assertIn("第 2 次：未通过：第 3 行：驱动器报告状态码 0x10", out)
        self.assertTrue(out.endswith(passed_lines(3, 6) + total(6, 5, 1, 2)), out)
        self.assertEqual([r["outcome"] for r in self.cycles_csv()], ["PASS", "FAIL", "PASS", "PASS", "PASS", "PASS"])
        record = self.record()
        steps = {s["line"]: s for s in record["steps"]}
        self.assertEqual(record["outcome"], "PASS")
        self.assertEqual({k: steps[1]["repeat"][k] for k in ("cycles", "passed", "failed", "first_failed_cycle")},
                         {"cycles": 6, "passed": 5, "failed": 1, "first_failed_cycle": 2})
        # Let pass by --max-failures: the line passes, its failures counted.
        self.assertEqual((steps[3]["outcome"], steps[3]["cycles"]), ("PASS", {"count": 6, "failed": 1,
                                                                              "first_failed_cycle": 2}))
        self.assertTrue(all(results == [] for results, _ in self.junit_cases().values()))
        self.assertIn("cycles = 6, failed = 1, first_failed_cycle = 2\n", self.junit_cases()["[3] move-mm 10 " + FAST][1])

    def test_more_failing_cycles_than_let_pass_fail_the_block_at_the_one_too_many(self):
        self.simulate("delay=0")
        text = "repeat 10 --max-failures 2\nread\nexpect position_mm 20 30\nend\n"
        rc, out, err = self.run_script(text, "--result", self.file("r.json"))
        message = "第 3 行：检查未通过：position_mm = 15.004（范围 20～30）"
        self.assertEqual((rc, err.decode()), (1, error(message)))
        failing = "[3] expect position_mm 20 30\n第 %d 次：未通过：" + message + "\n"
        self.assertEqual(out.decode(), "设备 SN：QXD7-2026-000123\n设备版本：QX-D7 FW 2.3.1 HW B 2026-06-18\n"
                                       "[1] repeat 10 --max-failures 2\n" + failing % 1 + failing % 2 + failing % 3 +
                                       total(3, 0, 3, 1))
        steps = {s["line"]: s for s in self.record()["steps"]}
        self.assertEqual(steps[3]["figures"][0]["failed_cycles"], 3)
        self.assertEqual((steps[3]["outcome"], steps[3]["error"], steps[3]["error_code"]),
                         ("FAIL", "第 1 次：" + message, "check_failed"))

    def test_wear_makes_the_arrival_limit_fail_first_at_the_predicted_cycle(self):
        # The speed drops to a fifth after 1,000 moves: the 1,001st move, the first of cycle 501, is
        # the first that cannot arrive within 15 ms (about 5 ms before, 25 ms after).
        self.simulate("delay=0;wear=80")
        text = ("repeat 600 --cycles %s\nmove-mm 10 %s\nexpect arrival_s - 0.015\nmove-mm 0 %s\nend\n" %
                (self.file("cycles.csv"), FAST, FAST))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"))
        self.assertEqual(rc, 1, err)
        self.assertIn(total(501, 500, 1, 501), out.decode())
        rows = self.cycles_csv()
        self.assertEqual(len(rows), 501)
        self.assertEqual((rows[-1]["cycle"], rows[-1]["outcome"], rows[-1]["error_code"]), ("501", "FAIL", "check_failed"))
        self.assertGreater(float(rows[-1]["L2.arrival_s"]), 0.015)
        steps = {s["line"]: s for s in self.record()["steps"]}
        self.assertEqual(steps[3]["figures"][0]["first_failed_cycle"], 501)

    def test_the_records_figures_are_those_of_the_cycles_csv(self):
        self.simulate("delay=0")
        text = ("repeat 30 --cycles %s\nmove-mm 10 %s\nexpect arrival_s - 1\nmove-mm 0 %s\nread\nend\n" %
                (self.file("cycles.csv"), FAST, FAST))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"))
        self.assertEqual((rc, err), (0, b""))
        rows = self.cycles_csv()
        self.assertEqual([int(r["cycle"]) for r in rows], list(range(1, 31)))
        steps = {s["line"]: s for s in self.record()["steps"]}
        checked = 0
        for line in (2, 3, 4, 5):
            for figures in steps[line]["figures"]:
                measured_by = 2 if line == 3 else line
                values = [float.fromhex(v) if v.startswith("0x") else float(v)
                          for v in (r["L%d.%s" % (measured_by, figures["name"])] for r in rows)]
                expected = {"n": len(values), "min": min(values), "max": max(values), "first": values[0],
                            "last": values[-1]}
                self.assertEqual({k: figures[k] for k in expected}, expected, figures["name"])
                self.assertTrue(math.isclose(figures["mean"], statistics.fmean(values), rel_tol=1e-12, abs_tol=1e-12))
                self.assertTrue(math.isclose(figures["sd"], statistics.stdev(values), rel_tol=1e-9, abs_tol=1e-12))
                checked += 1
        self.assertEqual(checked, 9 + 1 + 9 + 5)

    def test_an_expect_after_the_block_checks_its_last_cycle(self):
        self.simulate("delay=0")
        text = "repeat 3\nmove-mm 10 %s\nend\nexpect position_mm 9.9 10.1\nexpect arrival_s - 1\n" % FAST
        rc, out, err = self.run_script(text)
        self.assertEqual((rc, err), (0, b""))
        self.assertRegex(out.decode(), r"检查通过：position_mm = 10\.00\d（范围 9\.9～10\.1）\n"
                                       r"\[5\] expect arrival_s - 1\n检查通过：arrival_s = 0\.\d{3}（范围 -～1）\n$")

    def test_for_a_duration_ends_with_the_cycle_in_which_it_ran_out(self):
        self.simulate("delay=0")
        started = time.monotonic()
        rc, out, err = self.run_script("repeat --for 3s --cycles %s\nsleep 0.2\nend\n" % self.file("cycles.csv"),
                                       "--result", self.file("r.json"))
        elapsed = time.monotonic() - started
        self.assertEqual((rc, err), (0, b""))
        rows = self.cycles_csv()
        # 15 cycles of 0.2 s: the 16th starts only if the 15th ended before 3 s had passed.
        self.assertIn(len(rows), (15, 16))
        self.assertGreaterEqual(sum(float(r["duration_s"]) for r in rows), 3.0 - 0.2)
        self.assertLess(elapsed, 3.0 + 0.2 + 2.0)
        self.assertIn(total(len(rows), len(rows), 0), out.decode())
        repeat = self.record()["steps"][0]["repeat"]
        self.assertEqual((repeat["count"], repeat["for"], repeat["for_s"], repeat["cycles"]), (None, "3s", 3, len(rows)))

    def test_a_dry_run_previews_one_cycle(self):
        rc, out, err = run(["--dry-run", "run", "-"], stdin=b"repeat 1000\nread\nexpect status = 0\nend\n")
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(timeless(out.decode()),
                         "[1] repeat 1000\n[2] read\nTX ID=0x001 DLC=1 A0\n报文预览：未连接硬件，无实际回读\n"
                         "[3] expect status = 0\n报文预览：无测量值，未检查 status\n" + passed_lines(1, 1) + total(1, 1, 0))

    def test_the_record_stays_small_over_100000_cycles(self):
        self.simulate("delay=0")
        text = ("repeat 100000 --cycles %s\nread\nexpect position_mm 0 30\nread\nexpect current_ma - 100\nsn\n"
                "expect status = 0\nend\n" % self.file("cycles.csv"))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"), "--junit", self.file("r.xml"))
        self.assertEqual((rc, err), (0, b""))
        self.assertLessEqual(os.path.getsize(self.file("r.json")), 64 * 1024)
        self.assertLessEqual(os.path.getsize(self.file("r.xml")), 64 * 1024)
        steps = {s["line"]: s for s in self.record()["steps"]}
        self.assertEqual(steps[1]["repeat"]["cycles"], 100000)
        self.assertEqual(steps[3]["figures"][0]["n"], 100000)
        self.assertEqual(steps[7]["figures"][0]["n"], 100000)  # the status of line 4, checked
        with open(self.file("cycles.csv"), encoding="utf-8") as f:
            self.assertEqual(sum(1 for _ in f), 100001)


@unittest.skipUnless(check_drift_page is not None and shutil.which("chromium"),
                     "no headless chromium here (scripts/setup.sh installs Debian's chromium)")
class DriftPage(RepeatCase):
    def test_the_page_draws_every_checked_value_its_limits_the_failing_cycles_and_the_fit(self):
        # The 9th move, the first of cycle 5, faults: cycle 5 fails and is marked.
        self.simulate("delay=0;fault_at_move=9")
        page = self.file("drift.html")
        text = ("repeat 30 --max-failures 3 --plot %s\nclear\nmove-mm 10 %s\nexpect arrival_s 0 0.05\n"
                "expect current_ma_peak - 900\nmove-mm 0 %s\nexpect position_mm -0.1 0.1\nsn\nexpect sn ~ QXD7-*\nend\n" %
                (page, FAST, FAST))
        rc, out, err = self.run_script(text, "--result", self.file("r.json"))
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.decode().endswith(total(30, 29, 1, 5) + "曲线已保存：" + page + "\n"), out.decode())
        check_drift_page(self, page, [DriftChart("L3.arrival_s", limits=2, failing=True),
                                      DriftChart("L3.current_ma_peak", limits=1, failing=True),
                                      DriftChart("L6.position_mm", limits=2, failing=True)],
                         outcome=("failed", "共 30 个循环（1 个未通过），已完成"))
        self.assertIn({"kind": "plot", "path": page, "given": page}, self.files(self.record()))

    def test_a_block_that_fails_writes_its_page_with_the_error(self):
        self.simulate("delay=0;silent")
        page = self.file("drift.html")
        rc, out, err = self.run_script("repeat 3 --plot %s\nread\nexpect status = 0\nend\n" % page)
        message = "第 2 行：等待回复超时，设备 ID：1"
        self.assertEqual((rc, err.decode()), (1, error(message)))
        self.assertTrue(out.decode().endswith(total(1, 0, 1, 1) + "曲线已保存：" + page + "\n"), out.decode())
        check_drift_page(self, page, [DriftChart("L2.status", limits=2, failing=True, min_points=0, fit=False)],
                         outcome=("failed", "共 1 个循环（1 个未通过），出错：" + message))


class Stops(RepeatCase):
    @needs_tmux
    def test_ctrl_c_keeps_the_completed_cycles_and_the_terminal_line(self):
        self.simulate("delay=0")
        path = self.script("repeat 1000 --cycles %s\nread\nsleep 0.1\nend\n" % self.file("cycles.csv"))
        args = ["--dll", STAND_IN, "--result", self.file("r.json"), "run", path]
        with Tmux(args, self.directory.name) as pane:
            pane.wait_for_screen("第 5/1000 次，未通过 0 次，已用 0:00:0")
            pane.keys("C-c")
            rc, err = pane.finish()
            screen = pane.screen()
        self.assertEqual(rc, 130)
        self.assertEqual(err, b"")
        rows = self.cycles_csv()
        done = len(rows)
        self.assertGreaterEqual(done, 5)
        self.assertEqual([int(r["cycle"]) for r in rows], list(range(1, done + 1)))
        # One line rewritten in place, then the totals of the completed cycles.
        self.assertEqual(screen.count("次，未通过 0 次，已用"), 1, screen)
        self.assertRegex(screen, r"第 %d/1000 次，未通过 0 次，已用 0:00:\d\d，预计剩余 \d+:\d\d:\d\d *\n" % done +
                         re.escape(total(done, done, 0)))
        record = self.record()
        repeat = record["steps"][0]
        self.assertEqual((record["outcome"], record["error_code"], repeat["outcome"]),
                         ("ABORTED", "interrupted", "ABORTED"))
        self.assertEqual((repeat["repeat"]["cycles"], repeat["repeat"]["stopped_in_cycle"]), (done, done + 1))
        self.assertEqual(record["steps"][1]["figures"][0]["n"], done)

    def test_sigterm_keeps_the_completed_cycles(self):
        if not config.signals or config.launcher:
            self.skipTest("signals are sent the POSIX way, to the program itself")
        self.simulate("delay=0")
        path = self.script("repeat 1000 --cycles %s\nread\nsleep 0.05\nend\n" % self.file("cycles.csv"))
        process = self.start(["--result", self.file("r.json"), "run", path])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and (not os.path.exists(self.file("cycles.csv")) or
                                               len(self.cycles_csv()) < 3):
            time.sleep(0.02)
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=10)
        self.assertEqual((process.returncode, err), (143, b""))
        done = len(self.cycles_csv())
        self.assertTrue(timeless(out.decode()).endswith(passed_lines(1, done) + total(done, done, 0)), out.decode())
        record = self.record()
        self.assertEqual((record["outcome"], record["error_code"]), ("ABORTED", "terminated"))
        self.assertEqual(record["steps"][0]["repeat"]["cycles"], done)
