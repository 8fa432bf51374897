"""The program on its adapter path, against the simulated drive inside the
stand-in PCAN-Basic library (QXD7_STAND_IN names it; the cases are skipped
without it). The stand-in's call log shows what reached the adapter and that
the channel was closed and the library freed on every path."""

import os
import re
import time
import unittest

from cli_harness import (
    BYE, CANCELLED, CHOICE, MENU, STOPPED, WATCH_START, ASK_COUNT, ASK_INTERVAL,
    Session, config, error, needs_signals, opening, run,
)
from stand_in import STAND_IN, StandInCase, closed_and_unloaded

WITHOUT_WRITE = os.environ.get("QXD7_STAND_IN_WITHOUT_WRITE", "")
WINDOWS = config.program is not None and config.program.lower().endswith(".exe")

AT_REST = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"


def wait_for_line(session, text, start=0, timeout=10.0):
    """Waits until stdout holds `text` after byte `start`; more may follow it."""
    deadline = time.monotonic() + timeout
    while text.encode() not in session.stdout_so_far()[start:]:
        if time.monotonic() > deadline:
            raise AssertionError("no %r on stdout; so far: %r" % (text, session.stdout_so_far()[-300:]))
        time.sleep(0.01)


class SimulatedDrive(StandInCase):
    def run_case(self, name, settings, args, rc, stdout, stderr="", writes=None, opened=True):
        self.simulate(settings)
        self.assertOutcome(run(["--dll", STAND_IN] + args), rc, stdout, stderr)
        log = self.log()
        self.assertTrue(closed_and_unloaded(log, 1, int(opened)), log)
        if writes is not None:
            self.assertEqual(self.written(), writes)

    def test_script_commands(self):
        version = "设备版本：QX-D7 FW 2.3.1 HW B 2026-06-18\n"
        cases = [
            ("read", "", ["read"], 0, AT_REST, "", ["write 001 1 A0"]),
            ("read, replies amid foreign traffic", "foreign=40", ["read"], 0, AT_REST),
            ("read, 255 frames waiting", "pending=255", ["read"], 0, AT_REST),
            ("read on ID 0x7F", "id=127", ["--id", "0x7F", "read"], 0, AT_REST, "", ["write 07F 1 A0"]),
            ("watch", "", ["watch", "--count", "3", "--interval", "0.02"], 0, AT_REST * 3, "",
             ["write 001 1 A0"] * 3),
            ("sn", "", ["sn"], 0, "设备 SN：QXD7-2026-000123\n", "",
             ["write 001 2 E6 %02X" % i for i in range(5)]),
            ("sn of 30 bytes", "sn=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", ["sn"], 0, "设备 SN：ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\n"),
            ("sn empty", "sn=", ["sn"], 0, "设备 SN：\n"),
            ("version", "", ["version"], 0, version, "", ["write 001 1 F0"]),
            ("version amid foreign traffic", "foreign=9;version_first=0", ["version"], 0, version),
            ("version of 128 packets", "version_fault=long_last", ["version"], 0,
             "设备版本：" + "".join(str(p % 10) * 6 for p in range(128)) + "\n"),
            ("move-mm", "", ["move-mm", "15", "--speed", "100", "--current", "500"], 0,
             "目标已发送：15.004 mm（原始值=2048），模式：位置速度电流控制\n", "",
             ["write 001 8 AA 00 08 64 00 F4 01 00"]),
            ("move-raw ps", "", ["move-raw", "4095", "--mode", "ps"], 0,
             "目标已发送：30.000 mm（原始值=4095），模式：位置速度控制\n", "", ["write 001 8 A1 FF 0F D0 07 00 00 00"]),
            ("pwm", "", ["pwm", "-1000"], 0, "恒 PWM 指令已发送：PWM=-1000，占空比=-100.0%\n", "",
             ["write 001 3 A6 18 FC"]),
            ("pwm-zero", "", ["pwm-zero"], 0, "PWM 归零指令已发送\n", "", ["write 001 3 A6 00 00"]),
            ("clear", "", ["clear"], 0, "清故障指令已发送\n", "", ["write 001 1 A5"]),
        ]
        for case in cases:
            with self.subTest(case[0]):
                self.run_case(*case)

    def test_drive_and_queue_failures(self):
        timeout = error("等待回复超时，设备 ID：1")
        cases = [
            ("drive with another ID", "id=2", ["--timeout", "0.05", "read"], 1, "", timeout),
            ("no drive", "id=none", ["--timeout", "0.05", "sn"], 1, "设备 SN：", timeout),
            ("silent drive", "silent", ["--timeout", "0.05", "version"], 1, "设备版本：", timeout),
            ("slow drive", "delay=200", ["--timeout", "0.05", "watch"], 1, "", timeout),
            ("256 frames waiting", "pending=256", ["read"], 1, "", error("接收队列繁忙，请停止其他程序的周期查询后重试"),
             []),
            ("version gap", "version_fault=gap", ["version"], 1, "设备版本：", error("版本数据包缺失或顺序错误")),
            ("version repeat", "version_fault=repeat", ["version"], 1, "设备版本：", error("版本数据包缺失或顺序错误")),
            ("version too long", "version_fault=long", ["version"], 1, "设备版本：", error("版本回复数据过长")),
            ("read status", "read_status=0x1C00", ["read"], 1, "", error("PCAN 错误码：0x1C00")),
            ("write status", "write_status=0xABC", ["clear"], 1, "", error("PCAN 错误码：0xABC")),
        ]
        for case in cases:
            with self.subTest(case[0]):
                self.run_case(*case)

    def test_adapter_that_cannot_be_opened(self):
        self.run_case("initialize status", "init_status=0x1C", ["read"], 1, "", error("PCAN 错误码：0x1C"),
                      opened=False)
        self.assertNotIn("uninitialize channel", self.log())
        for name, args, message in [
            ("bad bitrate", ["--bitrate", "800000"], "PCAN 波特率须为 125000、250000、500000 或 1000000"),
            ("channel 0", ["--channel", "0"], "PCAN channel 范围必须为 1..65535"),
            ("channel 65536", ["--channel", "65536"], "PCAN channel 范围必须为 1..65535"),
        ]:
            with self.subTest(name):
                self.simulate()
                self.assertOutcome(run(args + ["--dll", STAND_IN, "read"]), 1, "", error(message))
                self.assertFalse(os.path.exists(self.log_path), "the library was loaded")

    @unittest.skipUnless(WITHOUT_WRITE, "no stand-in without CAN_Write")
    def test_library_without_an_entry_point(self):
        self.simulate()
        self.assertOutcome(run(["--dll", WITHOUT_WRITE, "read"]), 1, "", error("PCAN 运行库缺少接口：CAN_Write"))
        self.assertTrue(closed_and_unloaded(self.log(), 0, 0), self.log())

    def test_library_that_does_not_exist(self):
        missing = os.path.join(self.directory.name, "missing.so")
        rc, out, err = run(["--dll", missing, "read"])
        self.assertEqual((rc, out), (1, b""))
        where = "；查找位置：--dll 指定的 %s；请用 --dll 指定 PCAN-Basic 库\n" % missing
        if WINDOWS:
            # The system's own text is in the system's language.
            self.assertRegex(err.decode("utf-8"), "^" + re.escape("错误：无法加载与程序位数一致的 PCANBasic.dll；Windows 错误码：126")
                             + "（[^（）\n]+）" + re.escape(where) + "$")
        else:
            self.assertBytes(err, "错误：无法加载与程序位数一致的 libpcanbasic.so；系统错误码：2（No such file or directory）"
                             + where, "stderr")

    def test_menu_against_the_drive(self):
        self.simulate("fault=0x10")
        stdin = "3\n6\n3\n7\n8\n4\n2\n0.02\n0\n"
        out = (opening(dry_run=False) + MENU + CHOICE + AT_REST.replace("0x00", "0x10") + CHOICE + "清故障指令已发送\n"
               + CHOICE + AT_REST + CHOICE + "设备 SN：QXD7-2026-000123\n" + CHOICE
               + "设备版本：QX-D7 FW 2.3.1 HW B 2026-06-18\n" + CHOICE + ASK_COUNT + ASK_INTERVAL + WATCH_START
               + AT_REST * 2 + CHOICE + BYE)
        self.assertOutcome(run(["--dll", STAND_IN], stdin), 0, out)
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    def test_menu_reports_an_error_and_goes_on(self):
        self.simulate("id=2")
        out = opening(dry_run=False) + MENU + CHOICE + CHOICE + BYE
        self.assertOutcome(run(["--timeout", "0.02", "--dll", STAND_IN], "3\n0\n"), 0, out,
                           error("等待回复超时，设备 ID：1"))

    @needs_signals
    def test_ctrl_c_ends_a_script_watch_with_130(self):
        self.simulate()
        with Session(["--dll", STAND_IN, "watch", "--count", "1000000", "--interval", "0.05"]) as session:
            wait_for_line(session, AT_REST)
            session.interrupt()
            rc, out, err = session.finish()
        self.assertEqual(rc, 130)
        self.assertEqual(err, b"")
        lines = out.decode().splitlines(keepends=True)
        self.assertTrue(lines and set(lines) == {AT_REST}, "not only whole status lines: %r" % out[-200:])
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    @needs_signals
    def test_ctrl_c_stops_a_menu_watch_and_the_menu_goes_on(self):
        # Twice: the handler must stay in force after its first Ctrl+C.
        self.simulate()
        with Session(["--dll", STAND_IN]) as session:
            for _ in range(2):
                start = len(session.stdout_so_far())
                session.write("4\n1000000\n0.05\n")
                wait_for_line(session, WATCH_START + AT_REST, start)
                session.interrupt()
                wait_for_line(session, AT_REST + STOPPED + CHOICE, start)
                start = len(session.stdout_so_far())
                session.write("3\n")
                wait_for_line(session, AT_REST + CHOICE, start)
            session.write("0\n")
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out.count(STOPPED.encode()), 2)
        self.assertTrue(out.endswith((AT_REST + STOPPED + CHOICE + AT_REST + CHOICE + BYE).encode()), out[-300:].decode())

if __name__ == "__main__":
    unittest.main()
