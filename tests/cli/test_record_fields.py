"""The fields a record's receiver counts and files by: what a failing step
had measured, error_code beside each error text, run_id, the operator, part
and lot, JUnit's hostname and properties, and the unit named on every plot.
Against the simulated drive of the stand-in PCAN-Basic library; each JSON
record is checked against docs/result.schema.json (python3-jsonschema), each
JUnit file read as CI servers read it (python3-junitparser)."""

import json
import os
import re
import socket
import unittest

from cli_harness import Session, error, needs_signals, run
from stand_in import STAND_IN

from record_case import NO_RECORD_READERS, RecordCase, jsonschema, junitparser
SN = "QXD7-2026-000123"
STATUS_SERIES = ["position_mm", "position_raw", "speed", "current_ma", "status", "current_ma_peak",
                 "position_mm_min", "position_mm_max"]
UUID4 = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\Z")


@unittest.skipIf(jsonschema is None, NO_RECORD_READERS)
class RecordFields(RecordCase):
    def setUp(self):
        super().setUp()
        self.result_path = self.path("result.json")
        self.junit_path = self.path("junit.xml")

    def recorded(self, args, stdin=b""):
        return run(["--dll", STAND_IN, "--result", self.result_path, "--junit", self.junit_path] + args, stdin)

    def record(self):
        with open(self.result_path, encoding="utf-8") as f:
            record = json.load(f)
        self.validator.validate(record)
        return record

    def junit_suite(self):
        suites = list(junitparser.JUnitXml.fromfile(self.junit_path))
        self.assertEqual(len(suites), 1)
        return suites[0]

    # ---- a failing step keeps its figures

    def test_a_failing_step_keeps_what_it_measured(self):
        cases = [
            # name, drive, words, stdin, error message, error_code, the failing step's line, its figures
            ("a status code stops the move", "move_fault=0x10", ["move-mm", "0", "--wait", "5"], "",
             "驱动器报告状态码 0x10，未确认到位（当前 7.502 mm，目标 0.000 mm）", "status_code", 1,
             {"position_mm": 7.502, "status": 16, "position_mm_min": 7.502, "position_mm_max": 15.004,
              "current_ma_peak": 620}),
            ("a stuck drive's time-out", "stuck", ["move-mm", "10", "--wait", "0.2"], "",
             "未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）", "not_arrived", 1,
             {"position_mm": 15.004, "status": 0, "position_mm_min": 15.004, "position_mm_max": 15.004}),
            ("the same in a script's line", "move_fault=0x10", ["run", "-"], "read\nmove-mm 0 --wait 5\nclear\n",
             "第 2 行：驱动器报告状态码 0x10，未确认到位（当前 7.502 mm，目标 0.000 mm）", "status_code", 2,
             {"position_mm": 7.502, "status": 16}),
        ]

        def run_case(name, drive, words, stdin, message, code, line, figures):
            self.simulate(drive)
            rc, out, err = self.recorded(words, stdin)
            self.assertEqual((rc, err.decode()), (1, error(message)))
            record = self.record()
            self.assertEqual((record["outcome"], record["error"], record["error_code"]), ("FAIL", message, code))
            step = next(s for s in record["steps"] if s["line"] == line)
            self.assertEqual((step["outcome"], step["error"], step["error_code"]), ("FAIL", message, code))
            values = {m["name"]: m["value"] for m in step["measurements"]}
            self.assertEqual([m["name"] for m in step["measurements"]], STATUS_SERIES, "no arrival_s: it did not arrive")
            self.assertEqual({k: values[k] for k in figures}, figures)
            # JUnit shows the same figures beside the failure, as the drive's texts print them.
            case = next(c for c in self.junit_suite() if c.name.startswith("[%d] " % line))
            self.assertEqual((type(case.result[0]).__name__, case.result[0].message), ("Failure", message))
            texts = ["%s = %s" % (m["name"], "0x%02X" % m["value"] if m["name"] == "status" else
                                  "%.3f" % m["value"] if m["unit"] in ("mm", "行程/s") else m["value"])
                     for m in step["measurements"]]
            self.assertEqual(case.system_out, "\n".join(texts) + "\n")

        self.check_table(cases, run_case)

    # ---- error_code

    def test_every_ending_has_its_error_code(self):
        cases = [
            # name, drive, options, script, outcome, error_code, (line, outcome, error_code) of each step
            ("a pass", "", [], "read\n", "PASS", None, [(1, "PASS", None)]),
            ("a failed check", "", [], "read\nexpect status = 1\nclear\n", "FAIL", "check_failed",
             [(1, "PASS", None), (2, "FAIL", "check_failed"), (3, "SKIPPED", None)]),
            ("no reply", "silent", ["--timeout", "0.05"], "read\n", "ERROR", "no_reply", [(1, "SKIPPED", None)]),
            ("a reply out of the protocol", "version_fault=gap", [], "read\n", "ERROR", "bad_reply",
             [(1, "SKIPPED", None)]),
            ("a refused line", "", [], "read\nexpect status 1 0\n", "ERROR", "script_refused",
             [(1, "SKIPPED", None), (2, "ERROR", "script_refused")]),
            ("the adapter", "write_status=0xABC", [], "clear\n", "ERROR", "transport", [(1, "SKIPPED", None)]),
            ("a CSV that cannot be written", "", [], "watch --count 1 --csv %s\n" % self.path("none/w.csv"),
             "ERROR", "file", [(1, "ERROR", "file")]),
            ("no drive on the bus", "id=none", [], "scan --from 1 --to 3\n", "ERROR", "no_reply",
             [(1, "SKIPPED", None)]),
        ]

        def run_case(name, drive, options, script, outcome, code, steps):
            self.simulate(drive)
            rc, out, err = self.recorded(options + ["run", "-"], script)
            self.assertEqual(rc, 0 if outcome == "PASS" else 1, err)
            record = self.record()
            self.assertEqual((record["outcome"], record["error_code"]), (outcome, code), record["error"])
            self.assertEqual([(s["line"], s["outcome"], s["error_code"]) for s in record["steps"]], steps)
            properties = {p.name: p.value for p in self.junit_suite().properties()}
            self.assertEqual(properties["error_code"], code or "")

        self.check_table(cases, run_case)

    def test_a_script_that_cannot_be_read_is_a_file_error(self):
        missing = self.path("missing.txt")
        rc, out, err = self.recorded(["run", missing])
        self.assertEqual((rc, err.decode()), (1, error("无法打开脚本文件：" + missing)))
        self.assertEqual((self.record()["outcome"], self.record()["error_code"]), ("ERROR", "file"))

    @needs_signals
    def test_ctrl_c_is_interrupted(self):
        self.simulate()
        args = ["--dll", STAND_IN, "--result", self.result_path, "--junit", self.junit_path, "run", "-"]
        with Session(args) as session:
            session.process.stdin.write(b"read\nsleep 30\n")
            session.close_stdin()
            session.wait_for_stdout("[2] sleep 30\n")
            session.interrupt()
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (130, b""))
        record = self.record()
        self.assertEqual((record["outcome"], record["exit_status"], record["error"], record["error_code"]),
                         ("ABORTED", 130, None, "interrupted"))
        self.assertEqual([(s["outcome"], s["error_code"]) for s in record["steps"]],
                         [("PASS", None), ("ABORTED", "interrupted")])

    # ---- who, what and where

    def test_run_id_operator_part_lot_and_host(self):
        cases = [
            ("none given", [], None, None, None),
            ("all three", ["--operator", "张三", "--part", "QX-D7/30", "--lot", "L 2026-12 <A&B>"],
             "张三", "QX-D7/30", "L 2026-12 <A&B>"),
            ("empty texts", ["--operator", "", "--part", "", "--lot", ""], "", "", ""),
        ]
        run_ids = set()

        def run_case(name, options, operator, part, lot):
            self.simulate()
            rc, out, err = self.recorded(["--station", "line-3"] + options + ["read"])
            self.assertEqual((rc, err), (0, b""))
            record = self.record()
            self.assertEqual((record["operator"], record["part"], record["lot"], record["station"]),
                             (operator, part, lot, "line-3"))
            self.assertRegex(record["run_id"], UUID4)
            run_ids.add(record["run_id"])
            suite = self.junit_suite()
            self.assertEqual(suite.hostname, socket.gethostname())
            properties = {p.name: p.value for p in suite.properties()}
            self.assertEqual({k: properties[k] for k in ("run_id", "station", "operator", "part", "lot")},
                             {"run_id": record["run_id"], "station": "line-3", "operator": operator or "",
                              "part": part or "", "lot": lot or ""})

        self.check_table(cases, run_case)
        self.assertEqual(len(run_ids), len(cases), "every run has its own id")

    def test_a_plot_names_the_unit_once_a_line_read_it(self):
        cases = [
            # name, script before the move, whether the page names the unit
            ("no line read it", "", False),
            ("an sn line", "sn\n", True),
            ("sn and version lines", "sn\nversion\n", True),
        ]

        def run_case(name, before, named):
            self.simulate()
            plot = self.path("p.html")
            rc, out, err = run(["--dll", STAND_IN, "run", "-"], before + "move-mm 5 --wait 5 --plot %s\n" % plot)
            self.assertEqual((rc, err), (0, b""))
            with open(plot, encoding="utf-8") as f:
                unit = re.search(r'<p class="unit" id="unit">(.*?)</p>', f.read()).group(1)
            self.assertEqual(SN in unit, named, unit)
            self.assertEqual("QX-D7 FW 2.3.1" in unit, "version" in before, unit)

        self.check_table(cases, run_case)


if __name__ == "__main__":
    unittest.main()
