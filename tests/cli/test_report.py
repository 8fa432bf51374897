"""report: a folder of run records read into yields, retests, reasons of
failure and measurement groups. The record sets are synthetic, written into a
temporary folder; every expected figure is worked out by hand."""

import csv
import io
import json
import os
import statistics
import tempfile

from cli_harness import CliTestCase, config, error, menu_session, run, CHOICE

FORMAT = "qxd7_demo.result/1"
SHA_A = "a" * 64
SHA_B = "b" * 64
PEAK = (3, "peak_ma", "mA", None, 900)  # line, name, unit, low, high: a one-sided limit
ARRIVAL = (4, "arrival_s", "s", 0, 0.5)
NO_FAILURE = "未通过原因：无\n"
ONLY_AS_COMMAND = "report 只能作为命令使用"


def at(minute):
    """2026-12-31, 08:00 UTC plus `minute` minutes, as a record writes it."""
    return "2026-12-31T%02d:%02d:00.000Z" % (8 + minute // 60, minute % 60)


def record(sn, minute, outcome="PASS", values=(), failed=None, sha=SHA_A, station="L1", part=None, codes=True):
    """A record as the program writes it. values: ((line, name, unit, low, high), value) each;
    failed: (line, command, error_code) of the step that did not pass."""
    steps = []
    for (line, name, unit, low, high), value in values:
        held = (low is None or value >= low) and (high is None or value <= high)
        steps.append({"line": line, "command": "expect %s %s %s" % (name, low if low is not None else "-",
                                                                     high if high is not None else "-"),
                      "outcome": "PASS" if held else "FAIL", "start_utc": at(minute), "duration_s": 0.0,
                      "measurements": [{"name": name, "value": value, "unit": unit, "low": low, "high": high,
                                        "outcome": "PASS" if held else "FAIL"}],
                      "error": None})
    if failed:
        line, command, code = failed
        step = {"line": line, "command": command, "outcome": outcome, "start_utc": at(minute), "duration_s": 0.1,
                "measurements": [], "error": "x"}
        if codes:
            step["error_code"] = code
        steps.append(step)
    out = {"format": FORMAT, "tool": {"name": "qxd7_demo", "version": "1.0"}, "station": station,
           "transport": {"kind": "pcan", "interface": None, "channel": 81, "bitrate": 1000000, "library": None},
           "dut": {"id": 1, "sn": sn, "version": "V1"}, "script": {"path": "station.txt", "sha256": sha},
           "start_utc": at(minute), "end_utc": at(minute), "duration_s": 1.0, "outcome": outcome,
           "exit_status": 0 if outcome == "PASS" else 130 if outcome == "ABORTED" else 1,
           "error": None if outcome == "PASS" else "x", "steps": steps, "files": []}
    if codes:
        out.update({"error_code": failed[2] if failed else None, "run_id": None, "operator": None,
                    "part": part, "lot": None})
    return out


def found(folder, *names):
    """A file the program found in folder, as it names it: the Windows program with backslashes."""
    separator = "\\" if config.program.lower().endswith(".exe") else "/"
    return separator.join((folder,) + names)


def head(records, units, first, last, station="L1"):
    return "记录 %d 份，设备 %d 台，测试站 %s，2026-12-31 %s:00～2026-12-31 %s:00（UTC）\n" % (
        records, units, station, first, last)


def outcomes(passed, failed=0, errors=0, aborted=0):
    return "通过 %d 份，未通过 %d 份，出错 %d 份，中止 %d 份\n" % (passed, failed, errors, aborted)


def retests(units, twice, more, without_sn=0):
    return "复测 %d 台：2 次 %d 台，3 次及以上 %d 台；未读到 SN 的记录 %d 份（不计入按台统计）\n" % (
        units, twice, more, without_sn)


MOVE_FAILED = (2, "move-mm 10 --wait 1", "not_arrived")
ARRIVAL_LINE = ("arrival_s（s，第 4 行，范围 0～0.5）：n=2 均值 0.30 标准差 0.14 最小 0.2 最大 0.4 "
                "Cp 0.59 Cpk 0.47 样本少于 30\n")


class ReportFolder(CliTestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="qxd7_report_")
        self.folder = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def write(self, name, content):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))
        return path

    def fill(self, records):
        for i, content in enumerate(records):
            self.write("r%03d.json" % i, content)


class YieldsAndGroups(ReportFolder):
    def test_record_sets_worked_out_by_hand(self):
        fail_arrival = ((ARRIVAL, 0.6),)
        arrival_failed = (4, "expect arrival_s 0 0.5", "check_failed")
        cases = [
            ("fail then pass: no first pass, a final pass",
             [record("A", 0, "FAIL", failed=MOVE_FAILED), record("A", 10)], [],
             head(2, 1, "08:00", "08:10") + "报告通过率 50.0%（1/2） 一次通过率 0.0%（0/1） 最终通过率 100.0%（1/1）\n" +
             outcomes(1, 1) + retests(1, 1, 0) + "未通过原因：\n  第 2 行 move-mm 10 --wait 1（not_arrived）：1 次\n"),
            ("pass then fail: the final yield takes the last",
             [record("A", 10, "FAIL", failed=MOVE_FAILED), record("A", 0)], [],
             head(2, 1, "08:00", "08:10") + "报告通过率 50.0%（1/2） 一次通过率 100.0%（1/1） 最终通过率 0.0%（0/1）\n" +
             outcomes(1, 1) + retests(1, 1, 0) + "未通过原因：\n  第 2 行 move-mm 10 --wait 1（not_arrived）：1 次\n"),
            ("two units pass, one of them failed first: first pass 50 %",
             [record("A", 0, "FAIL", fail_arrival), record("A", 5), record("B", 7)], [],
             head(3, 2, "08:00", "08:07") + "报告通过率 66.7%（2/3） 一次通过率 50.0%（1/2） 最终通过率 100.0%（2/2）\n" +
             outcomes(2, 1) + retests(1, 1, 0) + "未通过原因：\n  第 4 行 expect arrival_s 0 0.5（未记录）：1 次\n" +
             "arrival_s（s，第 4 行，范围 0～0.5）：n=1 均值 0.60 标准差 - 最小 0.6 最大 0.6 Cp - Cpk - 样本少于 30\n"),
            ("a record without SN counts in the records, not by unit",
             [record(None, 0, "FAIL", failed=MOVE_FAILED), record("A", 1)], [],
             head(2, 1, "08:00", "08:01") + "报告通过率 50.0%（1/2） 一次通过率 100.0%（1/1） 最终通过率 100.0%（1/1）\n" +
             outcomes(1, 1) + retests(0, 0, 0, 1) + "未通过原因：\n  第 2 行 move-mm 10 --wait 1（not_arrived）：1 次\n"),
            ("ERROR and ABORTED apart from FAIL; three tests of one unit",
             [record("A", 0, "ERROR", failed=(1, "read", "no_reply")),
              record("A", 1, "ABORTED", failed=(2, "sleep 5", "interrupted")),
              record("A", 2, "FAIL", failed=MOVE_FAILED), record("B", 3, "ERROR", failed=(1, "read", "no_reply"))], [],
             head(4, 2, "08:00", "08:03") + "报告通过率 0.0%（0/4） 一次通过率 0.0%（0/2） 最终通过率 0.0%（0/2）\n" +
             outcomes(0, 1, 2, 1) + retests(1, 0, 1) + "未通过原因：\n  第 1 行 read（no_reply）：2 次\n"
             "  第 2 行 move-mm 10 --wait 1（not_arrived）：1 次\n  第 2 行 sleep 5（interrupted）：1 次\n"),
            ("--since cuts a unit's history: it counts in neither side of the first pass",
             [record("A", 0, "FAIL", failed=MOVE_FAILED), record("A", 70), record("B", 80)],
             ["--since", "2026-12-31T09:00Z"],
             head(2, 2, "09:10", "09:20") + "报告通过率 100.0%（2/2） 一次通过率 100.0%（1/1） 最终通过率 100.0%（2/2）\n" +
             outcomes(2) + retests(0, 0, 0) + NO_FAILURE),
            ("--until leaves out the records from that time on, seconds and milliseconds spelt",
             [record("A", 0), record("B", 10, "FAIL", failed=MOVE_FAILED)], ["--until", "2026-12-31T08:10:00.000Z"],
             head(1, 1, "08:00", "08:00") + "报告通过率 100.0%（1/1） 一次通过率 100.0%（1/1） 最终通过率 100.0%（1/1）\n" +
             outcomes(1) + retests(0, 0, 0) + NO_FAILURE),
            ("two script versions with other limits: two groups",
             [record("A", 0, values=((ARRIVAL, 0.2),)), record("B", 1, values=((ARRIVAL, 0.4),)),
              record("C", 2, values=(((4, "arrival_s", "s", 0, 1.0), 0.2),), sha=SHA_B),
              record("D", 3, values=(((4, "arrival_s", "s", 0, 1.0), 0.4),), sha=SHA_B)], [],
             head(4, 4, "08:00", "08:03") + "报告通过率 100.0%（4/4） 一次通过率 100.0%（4/4） 最终通过率 100.0%（4/4）\n" +
             outcomes(4) + retests(0, 0, 0) + NO_FAILURE + ARRIVAL_LINE +
             "arrival_s（s，第 4 行，范围 0～1）：n=2 均值 0.30 标准差 0.14 最小 0.2 最大 0.4 Cp 1.18 Cpk 0.71 样本少于 30\n"),
            ("a one-sided limit: Cpk from its one end, no Cp",
             [record("A", 0, values=((PEAK, 700),)), record("B", 1, values=((PEAK, 800),))], [],
             head(2, 2, "08:00", "08:01") + "报告通过率 100.0%（2/2） 一次通过率 100.0%（2/2） 最终通过率 100.0%（2/2）\n" +
             outcomes(2) + retests(0, 0, 0) + NO_FAILURE +
             "peak_ma（mA，第 3 行，范围 -～900）：n=2 均值 750.0 标准差 70.7 最小 700 最大 800 Cpk 0.71 样本少于 30\n"),
            ("--station and --part select; records without the newer fields are read too",
             [record("A", 0, values=((ARRIVAL, 0.2),), part="P-7"), record("B", 1, station="L2", part="P-7"),
              record("C", 2, part="P-8"), record("D", 3, values=((ARRIVAL, 0.4),), part="P-7"),
              record("E", 4, "FAIL", failed=MOVE_FAILED, codes=False)],
             ["--station", "L1", "--part", "P-7"],
             head(2, 2, "08:00", "08:03") + "报告通过率 100.0%（2/2） 一次通过率 100.0%（2/2） 最终通过率 100.0%（2/2）\n" +
             outcomes(2) + retests(0, 0, 0) + NO_FAILURE + ARRIVAL_LINE),
            ("a run that failed outside any step; a record of an older writer",
             [record("A", 0, "ERROR", failed=None), record("B", 1, "FAIL", failed=MOVE_FAILED, codes=False)],
             ["--station", "L1"],
             head(2, 2, "08:00", "08:01") + "报告通过率 0.0%（0/2） 一次通过率 0.0%（0/2） 最终通过率 0.0%（0/2）\n" +
             outcomes(0, 1, 1) + retests(0, 0, 0) +
             "未通过原因：\n  运行（未记录）：1 次\n  第 2 行 move-mm 10 --wait 1（未记录）：1 次\n"),
        ]

        def check(name, records, options, expected):
            with tempfile.TemporaryDirectory(prefix="qxd7_report_") as folder:
                for i, content in enumerate(records):
                    with open(os.path.join(folder, "r%d.json" % i), "w", encoding="utf-8") as f:
                        json.dump(content, f)
                self.assertRun(["report", folder] + options, 0, expected)

        self.check_table(cases, check)

    def test_the_csv_agrees_with_pythons_statistics(self):
        values = [0.213, 0.287, 0.301, 0.242, 0.355, 0.199, 0.318, 0.276, 0.264, 0.331, 0.228, 0.309]
        peaks = [812, 790, 845, 801]
        self.fill([record("U%d" % i, i, values=((ARRIVAL, v),) + (((PEAK, peaks[i]),) if i < 4 else ()))
                   for i, v in enumerate(values)])
        csv_path = os.path.join(self.folder, "out", "groups.csv")
        os.makedirs(os.path.dirname(csv_path))
        rc, out, err = run(["report", self.folder, "--csv", csv_path])
        self.assertEqual((rc, err), (0, b""))
        with open(csv_path, encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([(r["line"], r["name"], r["unit"], r["low"], r["high"], r["n"], r["failures"]) for r in rows],
                         [("3", "peak_ma", "mA", "", "900", "4", "0"), ("4", "arrival_s", "s", "0", "0.5", "12", "0")])
        for row, data, low, high in ((rows[0], peaks, None, 900), (rows[1], values, 0, 0.5)):
            mean, sd = statistics.mean(data), statistics.stdev(data)
            self.assertEqual(row["script_sha256"], SHA_A)
            self.assertAlmostEqual(float(row["mean"]), mean, delta=1e-9)
            self.assertAlmostEqual(float(row["sd"]), sd, delta=1e-9)
            self.assertEqual((float(row["min"]), float(row["max"])), (min(data), max(data)))
            nearest = min(x for x in (high - mean if high is not None else None,
                                      mean - low if low is not None else None) if x is not None)
            self.assertAlmostEqual(float(row["cpk"]), nearest / (3 * sd), delta=1e-9)
            if low is None:
                self.assertEqual(row["cp"], "")
            else:
                self.assertAlmostEqual(float(row["cp"]), (high - low) / (6 * sd), delta=1e-9)
        self.assertTrue(out.decode("utf-8").endswith(
            "peak_ma（mA，第 3 行，范围 -～900）：n=4 均值 812.0 标准差 23.8 最小 790 最大 845 Cpk 1.23 样本少于 30\n"
            "arrival_s（s，第 4 行，范围 0～0.5）：n=12 均值 0.2769 标准差 0.0489 最小 0.199 最大 0.355 "
            "Cp 1.70 Cpk 1.52 样本少于 30\n"), out)
        self.assertEqual(sorted(os.listdir(os.path.dirname(csv_path))), ["groups.csv"])  # no temporary file left


class FilesLeftOut(ReportFolder):
    def test_broken_foreign_and_future_files_are_named_and_the_rest_still_counts(self):
        self.write("a/broken.json", '{"format": "qxd7_demo.result/1", ')
        self.write("a/list.json", [1, 2])
        self.write("b/foreign.json", {"format": "other/1", "station": "L1"})
        self.write("b/future.json", dict(record("A", 0), format="qxd7_demo.result/2"))
        self.write("c/no_start.json", {k: v for k, v in record("A", 0).items() if k != "start_utc"})
        wrong_kind = record("A", 0, values=((ARRIVAL, 0.2),))
        wrong_kind["steps"][0]["line"] = "4"
        self.write("c/wrong_kind.json", wrong_kind)
        self.write("c/deeper/ok.json", record("A", 0))
        self.write("c/notes.txt", "not read: not *.json")
        f = lambda *names: found(self.folder, *names)
        self.assertRun(["report", self.folder], 0,
                       head(1, 1, "08:00", "08:00") +
                       "报告通过率 100.0%（1/1） 一次通过率 100.0%（1/1） 最终通过率 100.0%（1/1）\n" + outcomes(1) +
                       retests(0, 0, 0) + NO_FAILURE,
                       "未计入 6 个文件：%s（不是 JSON）\n%s（不是 qxd7_demo 的结果记录）\n"
                       "%s（不是 qxd7_demo 的结果记录）\n%s（记录格式未知：qxd7_demo.result/2）\n"
                       "%s（记录缺少或写错了 start_utc）\n%s（记录缺少或写错了 steps[].line）\n" % (
                           f("a", "broken.json"), f("a", "list.json"), f("b", "foreign.json"), f("b", "future.json"),
                           f("c", "no_start.json"), f("c", "wrong_kind.json")))

    def test_a_run_received_twice_counts_once(self):
        first = dict(record("A", 0), run_id="3f0c9a52-8d1e-4b7a-9c61-0e5d2a7b4f18")
        self.write("a/r.json", first)
        self.write("b/copy.json", first)
        self.write("b/other.json", dict(record("B", 1), run_id="5b6f1d0e-2c3a-4e7b-8f9a-0a1b2c3d4e5f"))
        self.assertRun(["report", self.folder], 0,
                       head(2, 2, "08:00", "08:01") +
                       "报告通过率 100.0%（2/2） 一次通过率 100.0%（2/2） 最终通过率 100.0%（2/2）\n" + outcomes(2) +
                       retests(0, 0, 0) + NO_FAILURE,
                       "未计入 1 个文件：%s（与已计入的记录为同一次运行（run_id 相同））\n" % found(self.folder, "b", "copy.json"))

    def test_ten_files_are_named_then_how_many_more(self):
        for i in range(12):
            self.write("bad%02d.json" % i, "")
        self.write("ok.json", record("A", 0))
        rc, out, err = run(["report", self.folder])
        self.assertEqual(rc, 0)
        lines = err.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 11)
        self.assertEqual(lines[0], "未计入 12 个文件：%s（不是 JSON）" % found(self.folder, "bad00.json"))
        self.assertEqual(lines[9], "%s（不是 JSON）" % found(self.folder, "bad09.json"))
        self.assertEqual(lines[10], "……另有 2 个")

    def test_no_record_at_all(self):
        self.assertRun(["report", self.folder], 1, "", error("没有找到结果记录：" + self.folder))
        path = self.write("x.json", "{}")
        self.assertRun(["report", path], 1, "", "未计入 1 个文件：%s（不是 qxd7_demo 的结果记录）\n" % path +
                       error("没有找到结果记录：" + path))
        self.write("y.json", record("A", 0))
        self.assertRun(["report", self.folder, "--since", "2027-01-01T00:00Z"], 1, "",
                       "未计入 1 个文件：%s（不是 qxd7_demo 的结果记录）\n" % found(self.folder, "x.json") +
                       error("没有找到结果记录：" + self.folder))

    def test_refused_words(self):
        missing = os.path.join(self.folder, "nope")
        cases = [
            ("no path", ["report"], "请输入结果记录的文件或文件夹"),
            ("a path that does not exist", ["report", missing], "找不到文件或文件夹：" + missing),
            ("a time without Z", ["report", self.folder, "--since", "2026-12-31T08:00"],
             "无效时间（应为 UTC，如 2026-12-31T08:00Z）：2026-12-31T08:00"),
            ("no such day", ["report", self.folder, "--until", "2026-02-29T08:00Z"],
             "无效时间（应为 UTC，如 2026-12-31T08:00Z）：2026-02-29T08:00Z"),
            ("an unknown option", ["report", self.folder, "--id", "2"], "未知参数：--id"),
            ("a missing value", ["report", self.folder, "--html"], "缺少参数值：--html"),
            ("one file for both", ["report", self.folder, "--csv", "x.out", "--html", "./x.out"],
             "同一个文件不能用于两种记录：./x.out"),
            ("a page that cannot be written: refused before any record is read",
             ["report", self.folder, "--html", self.folder], "无法写入报告页面：" + self.folder),
        ]
        self.check_table(cases, lambda name, args, message: self.assertRun(args, 1, "", error(message)))

    def test_only_as_a_command(self):
        self.assertRun(["--dry-run", "run", "-"], 1, "", error("第 1 行：" + ONLY_AS_COMMAND),
                       stdin="report %s\nread\n" % self.folder)
        self.assertRun(["--dry-run"], 0, menu_session(CHOICE + CHOICE), error(ONLY_AS_COMMAND),
                       stdin="report %s\n0\n" % self.folder)
