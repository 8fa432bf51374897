"""The names of a run's recording files: "{sn}" and "{utc}" in every recording
path and in its folders, a name so made never in place of a file (NAME-2.EXT),
the distinct-file check before anything is written or sent, records that agree
when one of them cannot be written, and `files` listing only what was written.
Against the simulated drive of the stand-in PCAN-Basic library, whose call log
shows what was sent; records checked against docs/result.schema.json."""

import json
import os
import re
import subprocess
import unittest

from cli_harness import config, error, host_path, run
from stand_in import STAND_IN

from record_case import RecordCase, jsonschema, junitparser

try:
    import can  # python-can, as Debian's python3-can installs it
except ImportError:
    can = None
SN = "QXD7-2026-000123"
UTC_NAME = re.compile(r"\d{8}T\d{6}\.\d{3}Z")


def reason(posix, windows):
    """The system's reason in an error line: errno's text, or the Windows code's under Wine."""
    return "；系统错误码：" + (windows if config.launcher else posix)


NO_FOLDER = reason("2（No such file or directory）", "3（Path not found.）")



@unittest.skipIf(jsonschema is None or can is None,
                 "python3-jsonschema, python3-junitparser and python3-can are not installed")
class RecordPaths(RecordCase):
    def setUp(self):
        super().setUp()
        self.cwd = os.getcwd()
        os.chdir(self.directory.name)  # relative paths, as a station gives them

    def tearDown(self):
        os.chdir(self.cwd)
        super().tearDown()

    def record(self, path):
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
        self.validator.validate(record)
        return record

    def files_here(self, folder="."):
        """Every file under folder but the call log, as relative paths."""
        found = []
        for root, _, names in os.walk(folder):
            found += [os.path.relpath(os.path.join(root, n), folder) for n in names if n != "calls.log"]
        return sorted(p.replace(os.sep, "/") for p in found)

    def listed(self, record):
        """The record's files as (kind, path relative to here, given)."""
        here = os.path.realpath(".")
        return [(f["kind"], os.path.relpath(os.path.realpath(host_path(f["path"])), here).replace(os.sep, "/"),
                 f["given"]) for f in record["files"]]

    def assertNothingSent(self):
        self.assertFalse(os.path.exists(self.log_path) and self.written(), "nothing was sent")

    # ---- each defect's reproduction, now sound

    def test_two_runs_of_one_unit_keep_two_records(self):
        os.mkdir("res")
        for command in (["read"], ["move-mm", "10"]):
            self.simulate()
            rc, out, err = run(["--dll", STAND_IN, "--result", "res/{sn}_{utc}.json"] + command)
            self.assertEqual((rc, err), (0, b""), out)
        names = self.files_here("res")
        self.assertEqual(len(names), 2, names)
        for name in names:
            self.assertRegex(name, r"\A%s_%s(-2)?\.json\Z" % (SN, UTC_NAME.pattern))
            self.assertEqual(self.record("res/" + name)["outcome"], "PASS")

    def test_a_record_named_by_sn_never_replaces_the_trace(self):
        self.simulate()
        trace = SN + ".log"
        rc, out, err = run(["--dll", STAND_IN, "--result", "{sn}.log", "--trace", trace, "read"])
        self.assertEqual((rc, err), (0, b""), out)
        self.assertEqual(self.files_here(), [SN + "-2.log", trace])
        with open(trace, encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("("), "the trace is still the candump log")
        record = self.record(SN + "-2.log")
        self.assertEqual(self.listed(record), [("trace", trace, trace)])

    def test_refusals_write_nothing_and_send_nothing(self):
        cases = [
            ("one file twice", ["--result", "g.out", "watch", "--count", "2", "--csv", "g.out"],
             "同一个文件不能用于两种记录：g.out"),
            ("an empty --result", ["--result", "", "move-mm", "10"], "文件名不能为空：--result"),
            ("an empty --junit", ["--junit", "", "read"], "文件名不能为空：--junit"),
            ("an empty --trace", ["--trace", "", "read"], "文件名不能为空：--trace"),
            ("an empty --csv", ["watch", "--count", "1", "--csv", ""], "文件名不能为空：--csv"),
            ("an empty --plot", ["move-mm", "5", "--wait", "5", "--plot", ""], "文件名不能为空：--plot"),
            ("a missing results folder", ["--result", "r/{sn}_{utc}.json", "read"],
             "无法写入结果文件：r/{sn}_{utc}.json" + NO_FOLDER),
            ("a missing trace folder", ["--result", "x.json", "--trace", "t/{sn}/t.asc", "read"],
             "无法写入报文记录文件：t/{sn}/t.asc" + NO_FOLDER),
            ("a missing plot folder", ["move-mm", "5", "--wait", "5", "--plot", "p/{utc}/p.html"],
             "无法写入曲线文件：p/{utc}/p.html" + NO_FOLDER),
        ]

        def run_case(name, args, message):
            self.simulate()
            self.assertOutcome(run(["--dll", STAND_IN] + args), 1, "", error(message))
            self.assertNothingSent()
            self.assertEqual(self.files_here(), [])

        self.check_table(cases, run_case)

    def test_a_record_that_cannot_be_written_makes_the_other_say_so(self):
        os.mkdir("r")
        open("r/" + SN, "w").close()  # a file where the unit's folder would go
        self.simulate()
        rc, out, err = run(["--dll", STAND_IN, "--result", "r/x.json", "--junit", "r/{sn}/j.xml", "read"])
        message = "无法写入结果文件：r/%s/j.xml" % SN + "；系统错误码：20（Not a directory）"
        self.assertEqual((rc, err.decode("utf-8")), (1, error(message)))
        record = self.record("r/x.json")
        self.assertEqual((record["outcome"], record["exit_status"], record["error"]), ("ERROR", 1, message))
        self.assertEqual(record["files"], [])
        self.assertEqual(self.files_here("r"), [SN, "x.json"])

        # The other way round: the JUnit file says that the JSON record failed.
        self.simulate()
        rc, out, err = run(["--dll", STAND_IN, "--result", "r/{sn}/x.json", "--junit", "r/j.xml", "read"])
        self.assertEqual(rc, 1)
        suite = list(junitparser.JUnitXml.fromfile("r/j.xml"))[0]
        self.assertEqual((suite.errors, suite.failures), (1, 0))

    def test_serial_numbers_no_file_can_have(self):
        os.mkdir("res")
        cases = [("two dots", "..", "unknown"), ("one dot", ".", "unknown"), ("a device name", "CON", "_CON"),
                 ("a device name with an extension", "nul.txt", "_nul.txt"), ("a port", "COM1", "_COM1"),
                 ("a printer port in small letters", "lpt1.log", "_lpt1.log"), ("a separator", "a/b\\c", "a_b_c")]

        def run_case(name, sn, file_name):
            self.simulate("sn=" + sn)
            rc, out, err = run(["--dll", STAND_IN, "--result", "res/{sn}", "read"])
            self.assertEqual((rc, err), (0, b""), out)
            self.assertEqual(self.record("res/" + file_name)["outcome"], "PASS")
            os.remove("res/" + file_name)

        self.check_table(cases, run_case)

    def test_every_recording_in_a_folder_per_unit(self):
        os.mkdir("r")
        script = "sn\nwatch --count 2 --csv r/{sn}/w.csv\nmove-mm 5 --wait 5 --plot r/{sn}/{utc}.html\n"
        with open("s.txt", "w", encoding="utf-8") as f:
            f.write(script)
        given = {"trace": "r/{sn}/t_{utc}.asc", "junit": "r/{sn}/{utc}.xml", "csv": "r/{sn}/w.csv",
                 "plot": "r/{sn}/{utc}.html"}
        printed = []
        for attempt in (1, 2):
            self.simulate()
            rc, out, err = run(["--dll", STAND_IN, "--trace", given["trace"], "--result", "r/{sn}/{utc}.json",
                                "--junit", given["junit"], "run", "s.txt"])
            self.assertEqual((rc, err), (0, b""), out)
            printed += re.findall(r"曲线已保存：(\S+)\n", out.decode("utf-8"))
        names = self.files_here("r/" + SN)
        self.assertEqual([n for n in names if not UTC_NAME.search(n)], ["w-2.csv", "w.csv"])
        self.assertEqual(len(names), 10, names)  # two of each: JSON, JUnit, trace, plot, CSV
        records = [self.record("r/%s/%s" % (SN, n)) for n in names if n.endswith(".json")]
        plots = []
        for record in records:
            self.assertEqual(sorted(k for k, _, _ in self.listed(record)), ["csv", "junit", "plot", "trace"])
            for kind, path, given_path in self.listed(record):
                self.assertEqual(given_path, given[kind])
                self.assertTrue(os.path.isfile(path), path)
            plots += [p for k, p, _ in self.listed(record) if k == "plot"]
        self.assertEqual(sorted(printed), sorted(plots), "the console names the plot written")
        trace = [p for k, p, _ in self.listed(records[0]) if k == "trace"][0]
        with can.LogReader(trace) as reader:
            self.assertGreater(len(list(reader)), 4)
        self.assertEqual([n for n in self.files_here() if n.endswith(".tmp") or "{" in n], [])

    def test_files_lists_only_what_was_written(self):
        with open("s.txt", "w", encoding="utf-8") as f:
            f.write("watch --count 1 --csv nowhere/w.csv\n")
        self.simulate()
        rc, out, err = run(["--dll", STAND_IN, "--result", "r.json", "--trace", "t.asc", "run", "s.txt"])
        self.assertEqual(rc, 1)
        record = self.record("r.json")
        self.assertEqual(self.listed(record), [("trace", "t.asc", "t.asc")])
        self.assertTrue(os.path.isabs(host_path(record["files"][0]["path"])))

    def test_two_processes_racing_for_one_name_both_keep_their_file(self):
        os.mkdir("res")
        self.simulate()
        runs = [self.start(["--result", "res/{sn}.json", "--junit", "res/{sn}.xml", "read"]) for _ in range(6)]
        for process in runs:
            process.communicate(timeout=config.timeout)
            self.assertEqual(process.returncode, 0)
        names = self.files_here("res")
        expected = [SN + suffix + ext for ext in (".json", ".xml") for suffix in ["", "-2", "-3", "-4", "-5", "-6"]]
        self.assertEqual(names, sorted(expected))
        for name in names:
            if name.endswith(".json"):
                self.assertEqual(self.record("res/" + name)["outcome"], "PASS")


if __name__ == "__main__":
    unittest.main()
