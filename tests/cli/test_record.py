"""--result, --junit and --station: the record of a run on every ending,
checked against docs/result.schema.json (python3-jsonschema) and read back
as CI servers read JUnit files (python3-junitparser). Runs against the
simulated drive of the stand-in PCAN-Basic library, whose call log shows
what reached the adapter."""

import json
import os
import re
import time
import unittest

from cli_harness import TerminalSession, config, error, host_path, needs_terminal, run
from stand_in import STAND_IN

from record_case import NO_RECORD_READERS, RecordCase, jsonschema, junitparser
SN = "QXD7-2026-000123"
VERSION = "QX-D7 FW 2.3.1 HW B 2026-06-18"
UNIT_LINES = "设备 SN：%s\n设备版本：%s\n" % (SN, VERSION)
UNIT_READ = ["write 001 2 E6 0%d" % i for i in range(5)] + ["write 001 1 F0"]
SENT_10 = "目标已发送：10.000 mm（原始值=1365），模式：位置速度电流控制\n"
UTC = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\Z")

# A line station script: its command lines are 1-3 and 5-9 (line 4 is a comment).
STATION = """read
expect status = 0
move-mm 10 --wait 5 --csv {csv}
# the move, then its limits
expect position_mm 9.9 10.1
expect current_ma_peak - 900
version
expect version ~ "QX-D7 FW 2.3.*"
clear
"""
STATION_LINES = [1, 2, 3, 5, 6, 7, 8, 9]


def files_on_host(record):
    """The record's files with their paths as this host names them."""
    return [dict(f, path=host_path(f["path"])) for f in record["files"]]


@unittest.skipIf(jsonschema is None, NO_RECORD_READERS)
class ResultRecords(RecordCase):
    def setUp(self):
        super().setUp()
        self.result_path = self.path("result.json")
        self.junit_path = self.path("junit.xml")
        self.csv_path = self.path("move.csv")

    def station(self):
        path = self.path("station.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(STATION.format(csv=self.csv_path))
        return path

    def recorded(self, args, stdin=b""):
        """Runs args with both files; returns (rc, stdout, stderr)."""
        return run(["--dll", STAND_IN, "--result", self.result_path, "--junit", self.junit_path] + args, stdin)

    def record(self, path=None):
        with open(path or self.result_path, encoding="utf-8") as f:
            record = json.load(f)
        self.validator.validate(record)
        return record

    def junit_suite(self, path=None):
        suites = list(junitparser.JUnitXml.fromfile(path or self.junit_path))
        self.assertEqual(len(suites), 1)
        return suites[0]

    def assertSteps(self, record, outcomes):
        self.assertEqual([(s["line"], s["outcome"]) for s in record["steps"]], list(zip(STATION_LINES, outcomes)))
        for step in record["steps"]:
            started = step["outcome"] != "SKIPPED"
            self.assertEqual(step["start_utc"] is not None, started, step)
            self.assertEqual(step["duration_s"] is not None, started, step)
            if not started:
                self.assertEqual((step["measurements"], step["error"]), ([], None), step)

    def assertJunit(self, record, counts, messages):
        """counts: tests, failures, errors, skipped; messages: per case, None for a case that passed."""
        suite = self.junit_suite()
        self.assertEqual((suite.name, suite.tests, suite.failures, suite.errors, suite.skipped),
                         ("station.txt",) + counts)
        self.assertEqual(suite.hostname, self.host_name())
        cases = list(suite)
        self.assertEqual([case.name for case in cases],
                         ["[%d] %s" % (s["line"], s["command"]) for s in record["steps"]])
        self.assertEqual({case.classname for case in cases}, {"qxd7_demo." + SN})
        got = [(type(case.result[0]).__name__, case.result[0].message, case.result[0].text) if case.result else None
               for case in cases]
        self.assertEqual(got, [(kind, text, text) if kind else None for kind, text in messages])
        properties = {p.name: p.value for p in suite.properties()}
        self.assertEqual(properties, {"run_id": record["run_id"], "station": "line-3", "operator": "", "part": "",
                                      "lot": "", "dut.id": "1", "dut.sn": SN, "dut.version": VERSION,
                                      "error_code": record["error_code"] or ""})
        return cases

    def assertRun(self, record, outcome, status, message):
        self.assertEqual((record["outcome"], record["exit_status"], record["error"]), (outcome, status, message))
        self.assertEqual(record["dut"], {"id": 1, "sn": SN, "version": VERSION})
        self.assertEqual(record["station"], "line-3")
        self.assertEqual(record["transport"],
                         {"kind": "pcan", "interface": None, "channel": 0x51, "bitrate": 1000000, "library": STAND_IN})
        self.assertEqual(record["script"]["path"], self.path("station.txt"))
        self.assertRegex(record["start_utc"], UTC)
        self.assertRegex(record["end_utc"], UTC)
        self.assertLessEqual(record["start_utc"], record["end_utc"])
        self.assertEqual(files_on_host(record), [{"kind": "junit", "path": self.junit_path, "given": self.junit_path},
                                                 {"kind": "csv", "path": self.csv_path, "given": self.csv_path}])

    # ---- the station script, four ways

    def test_a_station_run_that_passes(self):
        self.simulate()
        rc, out, err = self.recorded(["--station", "line-3", "run", self.station()])
        self.assertEqual((rc, err), (0, b""), out)
        self.assertTrue(out.decode().startswith(UNIT_LINES + "[1] read\n"), out.decode())
        self.assertEqual(self.written()[:6], UNIT_READ, "the unit is read before the first line")
        record = self.record()
        self.assertRun(record, "PASS", 0, None)
        with open(self.path("station.txt"), "rb") as f:
            import hashlib
            self.assertEqual(record["script"]["sha256"], hashlib.sha256(f.read()).hexdigest())
        self.assertSteps(record, ["PASS"] * 8)
        read, check = record["steps"][0]["measurements"], record["steps"][1]["measurements"]
        self.assertEqual(read, [
            {"name": "position_mm", "value": 15.004, "unit": "mm"},
            {"name": "position_raw", "value": 2048, "unit": "raw"},
            {"name": "speed", "value": 0.0, "unit": "行程/s"},
            {"name": "current_ma", "value": 0, "unit": "mA"},
            {"name": "status", "value": 0, "unit": ""},
        ])
        self.assertEqual(check, [{"name": "status", "value": 0, "unit": "", "expected": 0, "outcome": "PASS"}])
        with open(self.result_path, encoding="utf-8") as f:
            self.assertIn('"value": 0.000, "unit": "行程/s"', f.read(), "the decimals the program prints")
        limits = record["steps"][4]["measurements"][0]
        self.assertEqual((limits["name"], limits["low"], limits["high"], limits["outcome"]),
                         ("current_ma_peak", None, 900, "PASS"))
        glob = record["steps"][6]["measurements"][0]
        self.assertEqual(glob, {"name": "version", "value": VERSION, "unit": "", "pattern": "QX-D7 FW 2.3.*",
                                "outcome": "PASS"})
        cases = self.assertJunit(record, (8, 0, 0, 0), [(None, None)] * 8)
        self.assertEqual(cases[1].system_out, "status = 0x00\n")

    def test_a_failed_check(self):
        self.simulate("version=QX-D7 FW 2.4.0")
        rc, out, err = self.recorded(["--station", "line-3", "run", self.station()])
        message = "第 8 行：检查未通过：version = QX-D7 FW 2.4.0（应匹配 QX-D7 FW 2.3.*）"
        self.assertEqual((rc, err.decode()), (1, error(message)))
        self.assertNotIn("write 001 1 A5", self.written(), "nothing after the failed check")
        record = self.record()
        self.assertEqual(record["dut"]["version"], "QX-D7 FW 2.4.0")
        record["dut"]["version"] = VERSION  # for the common checks
        self.assertRun(record, "FAIL", 1, message)
        self.assertSteps(record, ["PASS"] * 6 + ["FAIL", "SKIPPED"])
        self.assertEqual(record["steps"][6]["error"], message)
        self.assertEqual(record["steps"][6]["measurements"][0]["outcome"], "FAIL")
        suite = self.junit_suite()
        self.assertEqual((suite.tests, suite.failures, suite.errors, suite.skipped), (8, 1, 0, 1))
        failed, skipped = list(suite)[6:]
        self.assertEqual((type(failed.result[0]).__name__, failed.result[0].message), ("Failure", message))
        self.assertEqual((type(skipped.result[0]).__name__, skipped.result[0].message), ("Skipped", "未执行"))

    def test_a_drive_that_stops_with_a_status_code(self):
        self.simulate("move_fault=0x20")
        rc, out, err = self.recorded(["--station", "line-3", "run", self.station()])
        message = "第 3 行：驱动器报告状态码 0x20，未确认到位（当前 12.505 mm，目标 10.000 mm）"
        self.assertEqual((rc, err.decode()), (1, error(message)))
        record = self.record()
        self.assertRun(record, "FAIL", 1, message)
        self.assertSteps(record, ["PASS", "PASS", "FAIL"] + ["SKIPPED"] * 5)
        self.assertJunit(record, (8, 1, 0, 5),
                         [(None, None)] * 2 + [("Failure", message)] + [("Skipped", "未执行")] * 5)

    @needs_terminal
    def test_ctrl_c_in_a_terminal(self):
        self.simulate("stuck")
        args = ["--dll", STAND_IN, "--result", self.result_path, "--junit", self.junit_path, "--station", "line-3",
                "run", self.station()]
        with TerminalSession(args) as session:
            session.wait_for_stdout(SENT_10)
            time.sleep(0.2)  # well into the wait
            session.ctrl_c()
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (130, b""))
        record = self.record()
        self.assertRun(record, "ABORTED", 130, None)
        self.assertSteps(record, ["PASS", "PASS", "ABORTED"] + ["SKIPPED"] * 5)
        self.assertJunit(record, (8, 0, 1, 5),
                         [(None, None)] * 2 + [("Error", "被 Ctrl+C 中断")] + [("Skipped", "未执行")] * 5)

    # ---- errors, single commands, the placeholders

    def test_errors_are_recorded_too(self):
        bad_line = "read\nexpect status 1 0\n"
        cases = [
            ("a drive that does not answer", "silent", ["--timeout", "0.05"], "read\nclear\n",
             "等待回复超时，设备 ID：1", [(1, "SKIPPED"), (2, "SKIPPED")]),
            ("a refused script", "", [], bad_line, "第 2 行：下限 1 大于上限 0", [(1, "SKIPPED"), (2, "ERROR")]),
        ]

        def run_case(name, settings, options, text, message, steps):
            self.simulate(settings)
            outcome = self.recorded(options + ["run", "-"], text)
            self.assertEqual(outcome[0::2], (1, error(message).encode()))
            record = self.record()
            self.assertEqual((record["outcome"], record["exit_status"], record["error"]), ("ERROR", 1, message))
            self.assertEqual(record["dut"], {"id": 1, "sn": None, "version": None})
            self.assertEqual(record["script"]["path"], "-")
            self.assertEqual([(s["line"], s["outcome"]) for s in record["steps"]], steps)
            suite = self.junit_suite()
            cases = list(suite)
            self.assertEqual(cases[0].classname, "qxd7_demo")
            errors = [(case.name, case.result[0].message) for case in cases if isinstance(case.result[0], junitparser.Error)]
            if steps[-1][1] == "ERROR":
                self.assertEqual((suite.tests, suite.errors, errors), (2, 1, [("[2] expect status 1 0", message)]))
            else:  # the error came before the first line: a case of its own shows it
                self.assertEqual((suite.tests, suite.errors, errors), (3, 1, [("[0] 运行前的准备", message)]))

        self.check_table(cases, run_case)
        self.assertFalse(os.path.exists(self.log_path), "the refused script loaded no adapter")

    def test_a_single_command_and_a_dry_run(self):
        self.simulate()
        rc, out, err = self.recorded(["read"])
        self.assertEqual((rc, out.decode(), err), (0, UNIT_LINES + "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n", b""))
        record = self.record()
        self.assertIsNone(record["script"])
        self.assertEqual([(s["line"], s["command"], s["outcome"]) for s in record["steps"]], [(1, "read", "PASS")])
        self.assertEqual(self.junit_suite().name, "read")
        self.assertEqual(record["station"], self.host_name())

        rc, out, err = run(["--dry-run", "--result", self.result_path, "move-mm", "10", "--wait", "1"])
        self.assertEqual((rc, err), (0, b""))
        record = self.record()
        self.assertEqual((record["transport"]["kind"], record["dut"]["sn"], record["steps"][0]["command"]),
                         ("dryrun", None, "move-mm 10 --wait 1"))

    def host_name(self):
        import socket
        return socket.gethostname()

    def test_placeholders_in_the_paths(self):
        self.simulate("sn=QX D7/1ü")
        # Under Wine the stand-in reads its settings in the ANSI code page: the drive then sends "ü" as one
        # byte, which is no UTF-8, and the record shows U+FFFD for it.
        sn = "QX D7/1\ufffd" if config.launcher else "QX D7/1ü"
        result = self.path("{sn}_{utc}.json")
        rc, out, err = run(["--dll", STAND_IN, "--result", result, "--junit", self.path("{sn}.xml"), "clear"])
        self.assertEqual((rc, err), (0, b""), out)
        names = sorted(os.listdir(self.directory.name))
        json_names = [n for n in names if n.endswith(".json")]
        self.assertEqual(len(json_names), 1, names)
        record = self.record(self.path(json_names[0]))
        utc = re.sub(r"[-:]", "", record["start_utc"])
        self.assertEqual(json_names[0], "QX_D7_1__%s.json" % utc)
        self.assertEqual(record["dut"]["sn"], sn)
        self.assertIn("QX_D7_1_.xml", names)
        self.assertEqual(files_on_host(record), [{"kind": "junit", "path": self.path("QX_D7_1_.xml"),
                                            "given": self.path("{sn}.xml")}])
        self.assertEqual([n for n in names if n.endswith(".tmp") or "{" in n], [], "no temporary file is left")

        run(["--dry-run", "--result", result, "clear"])
        self.assertTrue(any(n.startswith("unknown_") for n in os.listdir(self.directory.name)))

    def test_refusals_before_any_frame(self):
        # The system's reason: errno's text, or the Windows code's under Wine.
        NO_FOLDER = "；系统错误码：" + ("3（Path not found.）" if config.launcher else "2（No such file or directory）")
        A_FOLDER = "；系统错误码：" + ("5（Access denied.）" if config.launcher else "21（Is a directory）")
        cases = [
            ("a result file in no folder", ["--result", "/nonexistent/r.json", "read"],
             "无法写入结果文件：/nonexistent/r.json" + NO_FOLDER),
            ("a JUnit file in no folder", ["--result", "RESULT", "--junit", "/nonexistent/j.xml", "read"],
             "无法写入结果文件：/nonexistent/j.xml" + NO_FOLDER),
            ("a folder", ["--junit", "DIR", "read"], "无法写入结果文件：DIR" + A_FOLDER),
            ("the menu", ["--result", "RESULT"], "--result 和 --junit 只用于命令和脚本"),
            ("the menu by name", ["--junit", "RESULT", "shell"], "--result 和 --junit 只用于命令和脚本"),
            ("one file twice", ["--result", "RESULT", "--junit", "RESULT", "read"],
             "同一个文件不能用于两种记录：RESULT"),
            ("the trace file", ["--trace", "RESULT", "--result", "RESULT", "read"],
             "同一个文件不能用于两种记录：RESULT"),
        ]

        def run_case(name, args, message):
            self.simulate()
            args = [self.result_path if a == "RESULT" else self.directory.name if a == "DIR" else a for a in args]
            message = message.replace("RESULT", self.result_path).replace("DIR", self.directory.name)
            self.assertOutcome(run(["--dll", STAND_IN] + args), 1, "", error(message))
            self.assertFalse(os.path.exists(self.log_path) and self.written(), "nothing was sent")

        self.check_table(cases, run_case)


if __name__ == "__main__":
    unittest.main()
