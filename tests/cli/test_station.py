"""The test-station commands: scan, move and check (--wait, --tolerance),
sleep and run. Their refusals and dry-run previews need nothing; the rest
runs against the simulated drives inside the stand-in PCAN-Basic library
(QXD7_STAND_IN names it), whose call log shows what reached the adapter."""

import os
import re
import subprocess
import tempfile
import time
import unittest

from cli_harness import (
    BYE, CHOICE, MENU, PREVIEW, STOPPED, UNKNOWN_COMMAND, USAGE, CliTestCase, Session, TerminalSession, config,
    error, menu_session, needs_signals, needs_terminal, opening, run, tx,
)
from stand_in import STAND_IN, StandInCase, closed_and_unloaded

SCAN_RANGE = "扫描范围必须满足 1 ≤ from ≤ to ≤ 127"
WAIT_RANGE = "等待时间必须为 0～3600 秒（0 表示不等待）"
TOLERANCE_RANGE = "到位误差必须为 0.001～30 mm"
SETTLE_RANGE = "稳定时间必须为 0～10 秒"
SLEEP_RANGE = "等待时间必须为 0.001～3600 秒"
NO_SCRIPT = "无法打开脚本文件："

AT_REST = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
SENT_10 = "目标已发送：10.000 mm（原始值=1365），模式：位置速度电流控制\n"
MOVE_10 = tx(1, 0xAA, 0x55, 0x05, 0xD0, 0x07, 0x20, 0x03, 0x00)
ARRIVED = re.compile(r"已到达目标位置，用时 (\d+\.\d{3}) 秒\n\Z")
STATUS = re.compile(r"位移=(\d+\.\d{3}) mm（原始值=(\d+)） 速度=-?\d+\.\d{3} 行程/s 电流=-?\d+ mA 状态码=0x([0-9A-F]{2})\n")


def scan_requests(first, last):
    return "".join(tx(i, 0xA0) for i in range(first, last + 1))


def found(*ids, status_line=AT_REST):
    return "".join("ID %d：%s" % (i, status_line) for i in ids) + "共发现 %d 台设备\n" % len(ids)


class StationRefusals(CliTestCase):
    """Every new word and option is read and range-tested before anything is sent."""

    def test_refused_words_write_one_error_line(self):
        cases = [
            # scan
            (["scan", "--from", "0"], SCAN_RANGE),
            (["scan", "--to", "128"], SCAN_RANGE),
            (["scan", "--from", "8", "--to", "7"], SCAN_RANGE),
            (["scan", "--from", "128", "--to", "128"], SCAN_RANGE),
            (["scan", "--to", "0x80"], SCAN_RANGE),
            (["scan", "--from", "x"], "无效整数：x"),
            (["scan", "--to", "5.0"], "无效整数：5.0"),
            (["scan", "--from"], "缺少参数值：--from"),
            (["scan", "5"], "缺少参数值：5"),
            (["scan", "--count", "5"], "未知参数：--count"),
            (["scan", "--wait", "1"], "未知参数：--wait"),
            (["Scan"], UNKNOWN_COMMAND + "Scan"),
            # --wait and --tolerance of a move
            (["move-mm", "10", "--wait", "0.019"], WAIT_RANGE),
            (["move-mm", "10", "--wait", "0.001"], WAIT_RANGE),
            (["move-mm", "10", "--wait", "-1"], WAIT_RANGE),
            (["move-mm", "10", "--wait", "-0.02"], WAIT_RANGE),
            (["move-raw", "100", "--wait", "3600.001"], WAIT_RANGE),
            (["move-mm", "10", "--wait", "1s"], "无效数值：1s"),
            (["move-mm", "10", "--wait", "inf"], "无效数值：inf"),
            (["move-mm", "10", "--wait"], "缺少参数值：--wait"),
            (["move-mm", "10", "--tolerance", "0"], TOLERANCE_RANGE),
            (["move-mm", "10", "--tolerance", "0.0009"], TOLERANCE_RANGE),
            (["move-raw", "100", "--tolerance", "30.001"], TOLERANCE_RANGE),
            (["move-raw", "100", "--tolerance", "-1"], TOLERANCE_RANGE),
            (["move-mm", "10", "--tolerance", "x"], "无效数值：x"),
            (["move-mm", "10", "--settle", "10.001"], SETTLE_RANGE),
            (["move-raw", "100", "--settle", "-0.001"], SETTLE_RANGE),
            (["move-mm", "10", "--wait", "1", "--settle", "-1"], SETTLE_RANGE),
            (["move-mm", "10", "--settle", "x"], SETTLE_RANGE),  # malformed: the same message
            (["move-mm", "10", "--settle", "inf"], SETTLE_RANGE),
            (["move-mm", "10", "--settle", ""], SETTLE_RANGE),
            (["move-mm", "10", "--settle"], "缺少参数值：--settle"),
            # after the existing tests, in the order wait, tolerance
            (["move-raw", "5000", "--wait", "0.01", "--tolerance", "0"], "position 范围必须为 0..4095"),
            (["move-raw", "100", "--mode", "x", "--wait", "0.01"], "控制模式必须为 psc（位置速度电流）或 ps（位置速度）"),
            (["move-raw", "100", "--tolerance", "0", "--wait", "0.01"], WAIT_RANGE),
            (["move-raw", "100", "--wait", "5", "--tolerance", "0"], TOLERANCE_RANGE),
            (["move-raw", "100", "--settle", "11", "--tolerance", "0"], TOLERANCE_RANGE),
            (["move-raw", "100", "--settle", "11", "--wait", "0.01"], WAIT_RANGE),
            (["move-raw", "100", "--wait", "0.01", "--settle", "x"], SETTLE_RANGE),  # read before the range tests
            # only the moves take them
            (["pwm", "5", "--wait", "1"], "未知参数：--wait"),
            (["watch", "--tolerance", "1"], "未知参数：--tolerance"),
            (["watch", "--settle", "1"], "未知参数：--settle"),
            (["read", "--wait", "1"], "未知参数：--wait"),
            # sleep
            (["sleep"], "请输入等待时间（0.001～3600 秒）"),
            (["sleep", "0"], SLEEP_RANGE),
            (["sleep", "0.0009"], SLEEP_RANGE),
            (["sleep", "3600.001"], SLEEP_RANGE),
            (["sleep", "-1"], SLEEP_RANGE),
            (["sleep", "x"], "无效数值：x"),
            (["sleep", "1", "2"], "缺少参数值：2"),
            (["sleep", "1", "--wait", "2"], "未知参数：--wait"),
            # run
            (["run"], "请输入脚本文件路径（- 表示标准输入）"),
            (["run", "a", "b"], "缺少参数值：b"),
            (["run", "a", "--speed", "1"], "未知参数：--speed"),
        ]
        self.check_table(cases, lambda words, message: self.assertRun(["--dry-run"] + words, 1, stderr=error(message)))

    def test_refused_before_any_transport(self):
        cases = [(["scan", "--from", "0"], SCAN_RANGE), (["move-mm", "10", "--wait", "0.01"], WAIT_RANGE),
                 (["sleep", "0"], SLEEP_RANGE)]
        unreachable = ["--dll", "/nonexistent/PCANBasic.dll", "--interface", "qxd7-absent"]
        self.check_table(cases, lambda words, message: self.assertRun(unreachable + words, 1, stderr=error(message)))


class StationPreviews(CliTestCase):
    def test_dry_run_previews(self):
        cases = [
            (["scan"], scan_requests(1, 127) + PREVIEW),
            (["scan", "--from", "5", "--to", "6"], scan_requests(5, 6) + PREVIEW),
            (["scan", "--from", "127", "--to", "127"], tx(127, 0xA0) + PREVIEW),
            (["scan", "--to", "1"], tx(1, 0xA0) + PREVIEW),
            (["scan", "--from", "3", "--from", "4", "--to", "0x5"], scan_requests(4, 5) + PREVIEW),
            # a wait previews the move and one status request
            (["move-mm", "10", "--wait", "10"], MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW),
            (["move-mm", "10", "--wait", "0.02", "--settle", "0", "--tolerance", "0.001"],
             MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW),
            (["move-mm", "10", "--wait", "3600", "--tolerance", "30"], MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW),
            (["move-mm", "10", "--wait", "1", "--settle", "0"], MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW),
            (["move-mm", "10", "--wait", "10.02", "--settle", "10"], MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW),
            (["move-raw", "4095", "--mode", "ps", "--wait", "1"],
             tx(1, 0xA1, 0xFF, 0x0F, 0xD0, 0x07, 0x00, 0x00, 0x00)
             + "目标已发送：30.000 mm（原始值=4095），模式：位置速度控制\n" + tx(1, 0xA0) + PREVIEW),
            # no wait: the move alone
            (["move-mm", "10", "--wait", "0"], MOVE_10 + SENT_10),
            (["move-mm", "10", "--wait", "5", "--wait", "0", "--tolerance", "2"], MOVE_10 + SENT_10),
            (["sleep", "0.001"], ""),
            (["sleep", "0.05"], ""),
        ]
        self.check_table(cases, lambda words, out: self.assertRun(["--dry-run"] + words, 0, stdout=out))

    def test_preview_frames_carry_the_device_id(self):
        self.assertRun(["--dry-run", "--id", "9", "move-mm", "10", "--wait", "1"], 0,
                       stdout=tx(9, 0xAA, 0x55, 0x05, 0xD0, 0x07, 0x20, 0x03, 0x00) + SENT_10 + tx(9, 0xA0) + PREVIEW)
        # a scan asks every ID whatever --id says
        self.assertRun(["--dry-run", "--id", "9", "scan", "--to", "2"], 0, stdout=scan_requests(1, 2) + PREVIEW)

    def test_new_commands_at_the_menu_prompt(self):
        stdin = "scan --from 3 --to 4\nmove-mm 10 --wait 2\nsleep 0.01\nscan --to 200\n0\n"
        body = (CHOICE + scan_requests(3, 4) + PREVIEW + CHOICE + MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW
                + CHOICE + CHOICE + CHOICE)
        self.assertRun(["--dry-run"], 0, stdout=menu_session(body), stderr=error(SCAN_RANGE), stdin=stdin)


class Scripts(CliTestCase):
    """run FILE and run -, in dry-run mode: what is checked, what is printed, what ends a run."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.directory.cleanup()

    def script(self, text, name="station.txt"):
        path = os.path.join(self.directory.name, name)
        with open(path, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return path

    def test_lines_run_in_order_each_after_its_number_and_text(self):
        path = self.script("# a station sequence\n\n  clear  \nmove-mm 10 --wait 1\n\t# indented comment\n"
                           "sleep 0.01\nread\nscan --from 2 --to 3\n")
        out = ("[3] clear\n" + tx(1, 0xA5) + "清故障指令已发送\n"
               + "[4] move-mm 10 --wait 1\n" + MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW
               + "[6] sleep 0.01\n"
               + "[7] read\n" + tx(1, 0xA0) + PREVIEW
               + "[8] scan --from 2 --to 3\n" + scan_requests(2, 3) + PREVIEW)
        self.assertRun(["--dry-run", "run", path], 0, stdout=out)
        self.assertRun(["--dry-run", "run", "-"], 0, stdout=out, stdin=open(path, "rb").read())

    def test_line_endings_byte_order_mark_and_a_last_line_without_newline(self):
        path = self.script(b"\xef\xbb\xbfclear\r\n\r\npwm 5\r\npwm-zero")
        out = ("[1] clear\n" + tx(1, 0xA5) + "清故障指令已发送\n" + "[3] pwm 5\n" + tx(1, 0xA6, 0x05, 0x00)
               + "恒 PWM 指令已发送：PWM=5，占空比=0.5%\n" + "[4] pwm-zero\n" + tx(1, 0xA6, 0x00, 0x00) + "PWM 归零指令已发送\n")
        self.assertRun(["--dry-run", "run", path], 0, stdout=out)

    def test_help_quit_and_exit(self):
        cases = [
            ("help\nclear\n", "[1] help\n" + USAGE + "[2] clear\n" + tx(1, 0xA5) + "清故障指令已发送\n"),
            ("clear\nquit\nclear\n", "[1] clear\n" + tx(1, 0xA5) + "清故障指令已发送\n[2] quit\n"),
            ("exit\nclear\n", "[1] exit\n"),
            ("", ""),
            ("# nothing but comments\n\n", ""),
        ]
        for text, out in cases:
            with self.subTest(text):
                self.assertRun(["--dry-run", "run", self.script(text)], 0, stdout=out)

    def test_a_bad_line_refuses_the_whole_script_before_anything_runs(self):
        cases = [
            ("clear\nread\nmove-mm 99\n", "第 3 行：位移必须在 0～30 mm 范围内"),
            ("clear\n\n# skipped lines count\nreed\n", "第 4 行：" + UNKNOWN_COMMAND + "reed"),
            ("clear\nshell\n", "第 2 行：脚本中不能使用命令：shell"),
            ("run other.txt\n", "第 1 行：脚本中不能使用命令：run"),
            ("run\n", "第 1 行：脚本中不能使用命令：run"),
            ("move-mm 10 --wait 0.01\n", "第 1 行：" + WAIT_RANGE),
            ("read\nsleep\nmove-mm 99\n", "第 2 行：请输入等待时间（0.001～3600 秒）"),
            ("1\n", "第 1 行：" + UNKNOWN_COMMAND + "1"),
        ]
        for text, message in cases:
            with self.subTest(message):
                self.assertRun(["--dry-run", "run", self.script(text)], 1, stderr=error(message))

    def test_scripts_that_cannot_be_read(self):
        missing = os.path.join(self.directory.name, "missing.txt")
        cases = [
            (["run", missing], NO_SCRIPT + missing),
            (["run", "no/such/station.txt"], NO_SCRIPT + "no/such/station.txt"),
            (["run", self.directory.name], NO_SCRIPT + self.directory.name),
            (["run", "--dry-run"], NO_SCRIPT + "--dry-run"),  # the word after run is always the path
        ]
        for args, message in cases:
            with self.subTest(args[1]):
                self.assertRun(["--dry-run"] + args, 1, stderr=error(message))
                # read before any transport: an unreachable adapter is never reached
                self.assertRun(["--dll", "/nonexistent/PCANBasic.dll", "--interface", "qxd7-absent"] + args, 1,
                               stderr=error(message))

    def test_a_path_with_chinese_characters(self):
        folder = os.path.join(self.directory.name, "测试站")
        os.mkdir(folder)
        path = self.script("clear\n", os.path.join("测试站", "脚本.txt"))
        self.assertRun(["--dry-run", "run", path], 0, stdout="[1] clear\n" + tx(1, 0xA5) + "清故障指令已发送\n")

    def test_run_at_the_menu_prompt(self):
        good = self.script("clear\n")
        bad = self.script("clear\nmove-mm 99\n", "bad.txt")
        stdin = "run %s\nrun %s\n0\n" % (good, bad)
        body = CHOICE + "[1] clear\n" + tx(1, 0xA5) + "清故障指令已发送\n" + CHOICE + CHOICE
        self.assertRun(["--dry-run"], 0, stdout=menu_session(body), stderr=error("第 2 行：位移必须在 0～30 mm 范围内"),
                       stdin=stdin)


class StationAgainstTheSimulatedDrives(StandInCase):
    def script(self, text):
        path = os.path.join(self.directory.name, "station.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_program(self, args, stdin=b""):
        return run(["--dll", STAND_IN] + args, stdin)

    # ---- scan

    def test_scan(self):
        all_requests = ["write %03X 1 A0" % i for i in range(1, 128)]
        cases = [
            ("three drives", "id=20,3,7", ["scan"], 0, found(3, 7, 20), "", all_requests),
            ("foreign traffic and replies of the wrong length never count", "id=3,7,20;foreign=8", ["scan"], 0,
             found(3, 7, 20), "", all_requests),
            ("only the range", "id=3,5,6,20", ["scan", "--from", "5", "--to", "6"], 0, found(5, 6), "",
             ["write 005 1 A0", "write 006 1 A0"]),
            ("the ends of the range", "id=1,127", ["scan"], 0, found(1, 127), "", all_requests),
            ("a drive with a fault", "id=9;fault=0x10", ["scan", "--from", "9", "--to", "9"], 0,
             found(9, status_line=AT_REST.replace("0x00", "0x10")), "", ["write 009 1 A0"]),
            ("none", "id=none", ["--timeout", "0.05", "scan"], 1, "", error("未发现任何设备（ID 1～127）"), all_requests),
            ("none in the range", "id=3,20", ["--timeout", "0.05", "scan", "--from", "5", "--to", "6"], 1, "",
             error("未发现任何设备（ID 5～6）"), ["write 005 1 A0", "write 006 1 A0"]),
            ("silent drives", "id=3;silent", ["--timeout", "0.05", "scan", "--to", "3"], 1, "",
             error("未发现任何设备（ID 1～3）"), None),
            ("busy queue", "id=3;pending=256", ["scan"], 1, "", error("接收队列繁忙，请停止其他程序的周期查询后重试"), []),
        ]
        for name, settings, args, rc, out, err, writes in cases:
            with self.subTest(name):
                self.simulate(settings)
                self.assertOutcome(self.run_program(args), rc, out, err)
                self.assertTrue(closed_and_unloaded(self.log()), self.log())
                if writes is not None:
                    self.assertEqual(self.written(), writes)

    def test_scan_at_125_kbit_per_second(self):
        self.simulate("id=3,7,20")
        self.assertOutcome(self.run_program(["--bitrate", "125000", "scan"]), 0, found(3, 7, 20))
        self.assertIn("btr0btr1=0x031C", self.log())

    # ---- move and check

    def arrived(self, outcome, sent=SENT_10):
        """The lines of a move that got there; returns (position in mm, seconds)."""
        rc, out, err = outcome
        self.assertEqual((rc, err), (0, b""), out)
        text = out.decode()
        self.assertTrue(text.startswith(sent), text)
        status = STATUS.match(text, len(sent))
        self.assertIsNotNone(status, text)
        self.assertEqual(status.group(3), "00")
        took = ARRIVED.match(text, status.end())
        self.assertIsNotNone(took, text)
        return float(status.group(1)), float(took.group(1))

    def test_move_and_check(self):
        self.simulate()
        start = time.monotonic()
        position, seconds = self.arrived(self.run_program(["move-mm", "10", "--wait", "10"]))
        elapsed = time.monotonic() - start
        self.assertLessEqual(abs(position - 10.0), 0.1)
        self.assertLess(seconds, elapsed)
        writes = self.written()
        self.assertEqual(writes[0], "write 001 8 AA 55 05 D0 07 20 03 00")
        self.assertGreaterEqual(len(writes), 2)
        self.assertEqual(set(writes[1:]), {"write 001 1 A0"})
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    def test_move_and_check_variants(self):
        cases = [
            ("raw, slow", "", ["move-raw", "2200", "--speed", "200", "--wait", "5"],
             "目标已发送：16.117 mm（原始值=2200），模式：位置速度电流控制\n", 16.117, 0.1),
            ("ps mode", "", ["move-mm", "20", "--mode", "ps", "--wait", "5"],
             "目标已发送：20.000 mm（原始值=2730），模式：位置速度控制\n", 20.0, 0.1),
            ("a tight tolerance", "", ["move-mm", "10", "--wait", "5", "--tolerance", "0.001"], SENT_10, 10.0, 0.001),
            ("already there", "stuck", ["move-mm", "15", "--wait", "1"],
             "目标已发送：15.004 mm（原始值=2048），模式：位置速度电流控制\n", 15.004, 0.1),
            ("stuck, but within a wide tolerance", "stuck", ["move-mm", "15.5", "--wait", "1", "--tolerance", "0.5"],
             "目标已发送：15.502 mm（原始值=2116），模式：位置速度电流控制\n", 15.004, 0.5),
            ("amid foreign traffic", "foreign=8", ["move-mm", "10", "--wait", "5"], SENT_10, 10.0, 0.1),
        ]
        for name, settings, args, sent, target, tolerance in cases:
            with self.subTest(name):
                self.simulate(settings)
                position, _ = self.arrived(self.run_program(args), sent)
                self.assertLessEqual(abs(position - target), tolerance + 1e-9)

    def test_already_there_arrives_once_it_has_stayed(self):
        out = "目标已发送：15.004 mm（原始值=2048），模式：位置速度电流控制\n" + AT_REST + "已到达目标位置，用时 0.000 秒\n"
        move = "write 001 8 AA 00 08 D0 07 20 03 00"
        self.simulate("stuck")
        self.assertOutcome(self.run_program(["move-mm", "15", "--wait", "1"]), 0, out)
        writes = self.written()
        self.assertEqual(writes[0], move)
        self.assertEqual(set(writes[1:]), {"write 001 1 A0"})
        self.assertGreaterEqual(len(writes), 3, "queried again until it has stayed for 0.1 s")
        # --settle 0: the first query inside the tolerance is the arrival
        self.simulate("stuck")
        self.assertOutcome(self.run_program(["move-mm", "15", "--wait", "1", "--settle", "0"]), 0, out)
        self.assertEqual(self.written(), [move, "write 001 1 A0"])

    def test_an_arrival_is_a_stay_within_the_tolerance(self):
        # From 15.004 mm. At full speed (60 mm/s) the drive is inside the band
        # of 28..32 mm from 0.217 s and at rest at 30 mm from 0.25 s. With an
        # overshoot of 3.004 mm it passes 11..9 mm, turns at 7 mm and comes
        # back: at full speed out of the band at 0.100 s, inside again from
        # 0.167 s, at rest from 0.183 s; at 15 mm/s inside 0.267..0.400 s, out
        # for longer than 0.1 s, inside again from 0.667 s, at rest from 0.733 s.
        at_rest_30 = re.escape("位移=30.000 mm（原始值=4095） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n")
        at_rest_10 = re.escape("位移=10.000 mm（原始值=1365） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n")
        inside_on_the_way_out = r"位移=(9\.\d{3}|10\.\d{3}|11\.000) mm（原始值=\d+） 速度=-0\.500 行程/s "
        sent_30 = "目标已发送：30.000 mm（原始值=4095），模式：位置速度电流控制\n"
        slow = ["move-mm", "10", "--speed", "500", "--wait", "5", "--tolerance", "1"]
        cases = [
            # name, settings, arguments, target line, settle, the arrival's status line, least arrival time
            ("passing into the band at full speed", "", ["move-mm", "30", "--wait", "5", "--tolerance", "2"], sent_30,
             0.1, at_rest_30, 0.2),
            ("an overshoot out of the band and back", "overshoot=410",
             ["move-mm", "10", "--wait", "5", "--tolerance", "1"], SENT_10, 0.1, at_rest_10, 0.15),
            ("a settle longer than a slow pass", "overshoot=410", slow + ["--settle", "0.5"], SENT_10, 0.5, at_rest_10,
             0.6),
            ("--settle 0: the first sample inside", "overshoot=410", slow + ["--settle", "0"], SENT_10, 0,
             inside_on_the_way_out, 0.25),
        ]
        for name, settings, args, sent, settle, line, least in cases:
            with self.subTest(name):
                self.simulate(settings)
                start = time.monotonic()
                outcome = self.run_program(args)
                elapsed = time.monotonic() - start
                _, seconds = self.arrived(outcome, sent)
                status_line = outcome[1].decode()[len(sent):]
                self.assertRegex(status_line, "^" + line)
                self.assertGreaterEqual(seconds, least)
                self.assertGreaterEqual(elapsed, seconds + settle, "the stay is waited out")

    def test_a_stuck_drive_times_out_after_the_wait(self):
        self.simulate("stuck")
        start = time.monotonic()
        outcome = self.run_program(["move-mm", "10", "--wait", "0.5"])
        elapsed = time.monotonic() - start
        self.assertOutcome(outcome, 1, SENT_10, error("未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）"))
        self.assertGreaterEqual(elapsed, 0.5)
        requests = self.written()[1:]
        self.assertEqual(set(requests), {"write 001 1 A0"})
        self.assertLessEqual(len(requests), 26, "one query per 20 ms")
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    def test_a_status_code_fails_the_move_after_its_status_line(self):
        cases = [
            ("during the move", "move_fault=0x20",
             "位移=12.505 mm（原始值=1707） 速度=0.000 行程/s 电流=0 mA 状态码=0x20\n",
             "驱动器报告状态码 0x20，未确认到位（当前 12.505 mm，目标 10.000 mm）"),
            ("from power-up", "stuck;fault=0xAB",
             "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=-120 mA 状态码=0xAB\n",
             "驱动器报告状态码 0xAB，未确认到位（当前 15.004 mm，目标 10.000 mm）"),
        ]
        for name, settings, line, message in cases:
            with self.subTest(name):
                self.simulate(settings)
                self.assertOutcome(self.run_program(["move-mm", "10", "--wait", "10"]), 1, SENT_10 + line,
                                   error(message))

    def test_a_drive_that_does_not_answer(self):
        self.simulate("silent")
        self.assertOutcome(self.run_program(["--timeout", "0.05", "move-mm", "10", "--wait", "1"]), 1, SENT_10,
                           error("等待回复超时，设备 ID：1"))

    def test_move_and_check_at_the_menu_prompt(self):
        self.simulate("stuck")
        stdin = "move-mm 15 --wait 1\nmove-mm 10 --wait 0.2\n0\n"
        body = (CHOICE + "目标已发送：15.004 mm（原始值=2048），模式：位置速度电流控制\n" + AT_REST
                + "已到达目标位置，用时 0.000 秒\n" + CHOICE + SENT_10 + CHOICE)
        self.assertOutcome(self.run_program([], stdin), 0, menu_session(body, dry_run=False),
                           error("未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）"))

    # ---- scripts

    def test_a_mistyped_line_sends_nothing(self):
        self.simulate()
        path = self.script("clear\nread\nmove-mm 99\n")
        self.assertOutcome(self.run_program(["run", path]), 1, "", error("第 3 行：位移必须在 0～30 mm 范围内"))
        self.assertFalse(os.path.exists(self.log_path), "the script is checked before the adapter is even loaded")
        # At the menu prompt the adapter is open: the call log shows that nothing was written.
        self.assertOutcome(self.run_program([], "run %s\n0\n" % path), 0,
                           menu_session(CHOICE + CHOICE, dry_run=False), error("第 3 行：位移必须在 0～30 mm 范围内"))
        self.assertEqual(self.written(), [])

    def test_a_failure_stops_the_run(self):
        self.simulate("silent")
        path = self.script("clear\nread\npwm-zero\n")
        self.assertOutcome(self.run_program(["--timeout", "0.05", "run", path]), 1,
                           "[1] clear\n清故障指令已发送\n[2] read\n", error("第 2 行：等待回复超时，设备 ID：1"))
        self.assertEqual(self.written(), ["write 001 1 A5", "write 001 1 A0"])
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    def test_a_station_sequence(self):
        self.simulate("id=1,2")
        text = "scan --to 3\nmove-mm 10 --wait 5\nclear\nread\n"
        out = ("[1] scan --to 3\n" + found(1, 2) + "[2] move-mm 10 --wait 5\n")
        rc, stdout, err = self.run_program(["run", "-"], text)
        self.assertEqual((rc, err), (0, b""), stdout)
        self.assertTrue(stdout.decode().startswith(out), stdout.decode())
        rest = stdout.decode()[len(out):]
        tail = ("[3] clear\n清故障指令已发送\n[4] read\n"
                "位移=10.000 mm（原始值=1365） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n")
        self.assertTrue(rest.endswith(tail), rest)
        self.arrived((0, rest[:-len(tail)].encode(), b""))

    def test_quit_in_the_middle_ends_with_0(self):
        self.simulate()
        path = self.script("clear\nquit\npwm-zero\n")
        self.assertOutcome(self.run_program(["run", path]), 0, "[1] clear\n清故障指令已发送\n[2] quit\n")
        self.assertEqual(self.written(), ["write 001 1 A5"])

    def test_run_from_a_pipe(self):
        self.simulate()
        self.assertOutcome(self.run_program(["run", "-"], "read\nclear\n"), 0,
                           "[1] read\n" + AT_REST + "[2] clear\n清故障指令已发送\n")
        self.assertEqual(self.written(), ["write 001 1 A0", "write 001 1 A5"])

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_lost_output_is_a_failure(self):
        cases = [
            ("scan", "id=3", ["scan", "--to", "3"], "无法写入标准输出"),
            ("move and check", "", ["move-mm", "10", "--wait", "5"], "无法写入标准输出"),
            ("run", "", ["run", "-"], "第 1 行：无法写入标准输出"),
        ]
        for name, settings, args, message in cases:
            with self.subTest(name):
                self.simulate(settings)
                with open("/dev/full", "wb") as full:
                    result = subprocess.run(config.command(["--dll", STAND_IN] + args), input=b"clear\nclear\n",
                                            stdout=full, stderr=subprocess.PIPE, timeout=config.timeout)
                self.assertEqual((result.returncode, result.stderr), (1, error(message).encode()))
                self.assertTrue(closed_and_unloaded(self.log()), self.log())
        self.assertEqual(self.written(), [], "the first line of the script was lost, so it never ran")

    # ---- Ctrl+C

    @needs_signals
    def test_ctrl_c_stops_a_run_at_the_next_look_at_the_flag(self):
        self.simulate()
        path = self.script("watch --count 1000000 --interval 0.05\nclear\n")
        with Session(["--dll", STAND_IN, "run", path]) as session:
            session.wait_for_stdout(AT_REST)
            session.interrupt()
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (130, b""))
        self.assertTrue(out.startswith(b"[1] watch"), out)
        self.assertNotIn(b"[2]", out)
        self.assertNotIn("write 001 1 A5", self.written())

    @needs_signals
    def test_ctrl_c_ends_a_sleep_at_once(self):
        self.simulate()
        path = self.script("sleep 3600\nclear\n")
        with Session(["--dll", STAND_IN, "run", path]) as session:
            session.wait_for_stdout("[1] sleep 3600\n")
            time.sleep(0.1)
            session.interrupt()
            rc, out, err = session.finish()
        self.assertOutcome((rc, out, err), 130, "[1] sleep 3600\n")
        self.assertEqual(self.written(), [])

    @needs_terminal
    def test_ctrl_c_in_a_terminal_ends_the_wait_with_130(self):
        self.simulate("stuck")
        with TerminalSession(["--dll", STAND_IN, "move-mm", "10", "--wait", "60"]) as session:
            session.wait_for_stdout(SENT_10)
            time.sleep(0.2)  # well into the wait
            session.ctrl_c()
            rc, out, err = session.finish()
        self.assertOutcome((rc, out, err), 130, SENT_10)
        requests = self.written()[1:]
        self.assertTrue(requests and set(requests) == {"write 001 1 A0"}, requests)
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    @needs_terminal
    def test_ctrl_c_in_a_terminal_stops_a_wait_of_the_menu(self):
        self.simulate("stuck")
        with TerminalSession(["--dll", STAND_IN]) as session:
            session.wait_for_stdout(CHOICE)
            session.type("move-mm 10 --wait 60\n")
            session.wait_for_stdout(SENT_10)
            time.sleep(0.2)
            session.ctrl_c()
            session.wait_for_stdout(SENT_10 + STOPPED + CHOICE)
            session.type("0\n")
            rc, out, err = session.finish()
        self.assertOutcome((rc, out, err), 0,
                           opening(dry_run=False) + MENU + CHOICE + SENT_10 + STOPPED + CHOICE + BYE)


if __name__ == "__main__":
    unittest.main()
