"""The wait of a move at the interval it chooses (--interval), the limits a
wait can meet (--settle shorter than --wait), and the script pre-check that
refuses an expect on a value of the drive's state measured before a later
line commanded the drive. Refusals send nothing: the stand-in PCAN-Basic
library (QXD7_STAND_IN) is not even loaded, so its call log never appears."""

import os
import re

from cli_harness import PREVIEW, error, run, tx
from stand_in import STAND_IN, StandInCase

INTERVAL_RANGE = "查询间隔必须为 0.001～1 秒"
SETTLE_NOT_SHORTER = "稳定时间必须短于等待时间"
INTERVAL_WITHOUT_WAIT = "--interval 只用于 watch 和带 --wait 的移动命令"
SETTLE_RANGE = "稳定时间必须为 0～10 秒"
MOVE_10 = tx(1, 0xAA, 0x55, 0x05, 0xD0, 0x07, 0x20, 0x03, 0x00)
SENT_10 = "目标已发送：10.000 mm（原始值=1365），模式：位置速度电流控制\n"
ARRIVED = re.compile(r"已到达目标位置，用时 (\d+\.\d{3}) 秒\n\Z")


class WaitOptions(StandInCase):
    def test_refusals_write_one_error_line_before_anything_is_sent(self):
        cases = [
            (["--wait", "1", "--interval", "0"], INTERVAL_RANGE),
            (["--wait", "1", "--interval", "0.0009"], INTERVAL_RANGE),
            (["--wait", "1", "--interval", "1.001"], INTERVAL_RANGE),
            (["--wait", "1", "--interval", "-0.002"], INTERVAL_RANGE),
            (["--wait", "1", "--interval", "x"], "无效数值：x"),
            (["--wait", "1", "--interval"], "缺少参数值：--interval"),
            # as --csv and --plot, only where the move waits
            (["--interval", "0.01"], INTERVAL_WITHOUT_WAIT),
            (["--wait", "0", "--interval", "0.01"], INTERVAL_WITHOUT_WAIT),
            # a stretch as long as the wait can never be complete
            (["--wait", "0.5", "--settle", "2"], SETTLE_NOT_SHORTER),
            (["--wait", "0.5", "--settle", "0.5"], SETTLE_NOT_SHORTER),
            (["--wait", "0.05"], SETTLE_NOT_SHORTER),  # the default settle of 0.1 s
            (["--settle", "10", "--wait", "10"], SETTLE_NOT_SHORTER),
            # the ranges first
            (["--wait", "0.5", "--settle", "11"], SETTLE_RANGE),
            (["--wait", "0.5", "--settle", "2", "--interval", "2"], INTERVAL_RANGE),
        ]

        for options, message in cases:
            for args in (["move-mm", "10"] + options, ["move-raw", "1365"] + options):
                with self.subTest(args):
                    self.simulate()
                    self.assertRun(["--dll", STAND_IN] + args, 1, "", error(message))
                    self.assertFalse(os.path.exists(self.log_path), "the adapter was not even loaded")

    def test_the_ends_of_the_ranges_are_taken(self):
        preview = MOVE_10 + SENT_10 + tx(1, 0xA0) + PREVIEW
        for options in (["--interval", "0.001"], ["--interval", "1"], ["--wait", "0.02", "--settle", "0.019"],
                        ["--wait", "10.001", "--settle", "10"]):
            with self.subTest(options):
                wait = [] if "--wait" in options else ["--wait", "5"]
                self.assertRun(["--dry-run", "move-mm", "10"] + wait + options, 0, preview)

    def test_watch_keeps_its_own_interval(self):
        self.assertRun(["--dry-run", "watch", "--interval", "0.001"], 1, "", error("查询间隔必须为 0.02～3600 秒"))


class WaitAtTheChosenInterval(StandInCase):
    def run_program(self, args, stdin=b""):
        return run(["--dll", STAND_IN] + args, stdin)

    def test_arrival_resolves_to_the_interval(self):
        # From 15.004 mm at 60 mm/s, the drive is within 0.1 mm of 10 mm from
        # 81.8 ms after the move: queries 20 ms apart first see it at 100 ms.
        for interval in ("0.002", "0.001"):
            with self.subTest(interval):
                self.simulate("delay=0")
                rc, out, err = self.run_program(
                    ["move-mm", "10", "--wait", "5", "--settle", "0", "--interval", interval])
                self.assertEqual((rc, err), (0, b""), out)
                arrival = float(ARRIVED.search(out.decode()).group(1))
                self.assertGreaterEqual(arrival, 0.081)
                self.assertLess(arrival, 0.095, "well before the 20 ms schedule's 0.100")

    def test_an_overshoot_between_two_default_queries_is_seen(self):
        # 30 raw (0.22 mm) past 10 mm and back between 83.4 and 90.7 ms after
        # the move, between the default wait's queries at 80 and 100 ms; more
        # than 0.05 mm past it for 5.5 ms.
        self.simulate("delay=0;overshoot=30")
        script = "move-mm 10 --wait 5 --interval 0.002\nexpect position_mm_min - 9.95\n"
        rc, out, err = self.run_program(["run", "-"], script)
        self.assertEqual((rc, err), (0, b""), out)
        lowest = re.search(r"检查通过：position_mm_min = (9\.\d{3})（范围 -～9.95）\n\Z", out.decode())
        self.assertIsNotNone(lowest, out.decode())
        self.assertGreaterEqual(float(lowest.group(1)), 9.780, "never beyond the overshoot")

    def test_no_query_starts_sooner_than_the_interval(self):
        self.simulate("stuck;delay=0")
        rc, out, err = self.run_program(["move-mm", "10", "--wait", "0.2", "--settle", "0.1", "--interval", "0.01"])
        self.assertEqual((rc, out), (1, SENT_10.encode()))
        self.assertEqual(err, error("未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）").encode())
        queries = self.written()[1:]
        self.assertEqual(set(queries), {"write 001 1 A0"})
        self.assertLessEqual(len(queries), 20, "at 0, 10, …, 190 ms at most")
        self.assertGreaterEqual(len(queries), 10)


class StaleChecks(StandInCase):
    def test_a_value_of_the_drives_state_measured_before_a_command_is_refused(self):
        cases = [
            ("a move without --wait", "read\nmove-mm 10\nexpect position_mm 15 15.01\n",
             "第 3 行：第 2 行之后没有重新测量 position_mm"),
            ("pwm", "watch --count 1\npwm 100\nexpect speed = 0\n", "第 3 行：第 2 行之后没有重新测量 speed"),
            ("pwm-zero", "read\npwm-zero\nexpect current_ma = 0\n", "第 3 行：第 2 行之后没有重新测量 current_ma"),
            ("clear", "read\nclear\nexpect status = 0\n", "第 3 行：第 2 行之后没有重新测量 status"),
            ("after a waited move", "move-mm 10 --wait 5\nmove-raw 100\nexpect position_raw = 100\n",
             "第 3 行：第 2 行之后没有重新测量 position_raw"),
            ("the last commanding line is named", "read\nclear\nsleep 0.1\n# a comment\npwm 5\nexpect position_mm 0 30\n",
             "第 6 行：第 5 行之后没有重新测量 position_mm"),
            ("re-measured, then commanded again", "read\nclear\nread\nexpect status = 0\npwm-zero\nexpect status = 0\n",
             "第 6 行：第 5 行之后没有重新测量 status"),
            ("a wait that can never pass", "read\nmove-mm 10 --wait 0.5 --settle 2\n", "第 2 行：" + SETTLE_NOT_SHORTER),
        ]

        def run_case(name, script, message):
            self.simulate()
            self.assertOutcome(run(["--dll", STAND_IN, "run", "-"], script), 1, "", error(message))
            self.assertFalse(os.path.exists(self.log_path), "the adapter was not even loaded")

        self.check_table(cases, run_case)

    def test_what_a_command_does_not_change_stays_valid(self):
        cases = [
            ("measured again after the command", "read\nmove-mm 10\nread\nexpect position_mm 0 30\n"),
            ("a waited move measures after its own command", "read\nmove-mm 10 --wait 5\nexpect position_mm 9.9 10.1\n"),
            ("texts and a scan", "sn\nversion\nscan --from 1 --to 1\nclear\npwm 100\npwm-zero\n"
             "expect sn ~ QXD7-*\nexpect version ~ *\nexpect drive_count = 1\nexpect drive_ids = 1\n"),
            # Extremes, peaks and the arrival describe the samples of their own line.
            ("figures of a run of samples", "move-mm 10 --wait 5\nclear\nexpect arrival_s 0 5\n"
             "expect position_mm_max 10 15.1\nexpect position_mm_min 9.9 10.1\nexpect current_ma_peak 1 -\n"),
        ]

        def run_case(name, script):
            self.simulate("delay=0")
            rc, out, err = run(["--dll", STAND_IN, "run", "-"], script)
            self.assertEqual((rc, err), (0, b""), out)
            self.assertEqual(out.decode().count("检查通过："), script.count("expect "), out)

        self.check_table(cases, run_case)
