"""qxd7_demo on its SocketCAN path, as a user meets it: the program against
the simulated drive qxd7_sim on vcan0, with stdout, stderr and exit status
compared byte for byte, and the frames that went out read off the interface.

A raw socket of this script records every frame on vcan0 (it sees the
program's requests as any other node would, the same frames candump shows);
candump itself records them in the dry-run comparison."""

import os
import select
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tests", "cli"))
import cli_harness  # noqa: E402
from cli_harness import (  # noqa: E402
    ASK_COUNT, ASK_INTERVAL, BYE, CHOICE, MENU, STOPPED, WATCH_START, CliTestCase, Session, error, opening, run,
)

from sim_on_vcan import FRAME, Recorder, Sim  # noqa: E402

cli_harness.configure(os.environ["QXD7_DEMO"], timeout=60)

AT_REST = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
VERSION = "设备版本：QX-D7 FW 2.3.1 HW B 2026-06-18\n"
BUSY = error("接收队列繁忙，请停止其他程序的周期查询后重试")
TIMEOUT = error("等待回复超时，设备 ID：1")
ON_VCAN0 = ["--interface", "vcan0"]

class VcanTestCase(CliTestCase):
    def setUp(self):
        self.recorder = Recorder()

    def tearDown(self):
        self.recorder.close()


class ScriptCommands(VcanTestCase):
    def test_commands_against_the_drive(self):
        sn_requests = ["001#E6%02X" % i for i in range(5)]
        groups = [
            ("", [
                ("read", ["read"], 0, AT_REST, "", ["001#A0"]),
                ("watch", ["watch", "--count", "3", "--interval", "0.02"], 0, AT_REST * 3, "", ["001#A0"] * 3),
                ("sn", ["sn"], 0, "设备 SN：QXD7-2026-000123\n", "", sn_requests),
                ("version", ["version"], 0, VERSION, "", ["001#F0"]),
                ("move-mm", ["move-mm", "15", "--speed", "100", "--current", "500"], 0,
                 "目标已发送：15.004 mm（原始值=2048），模式：位置速度电流控制\n", "", ["001#AA00086400F40100"]),
                ("move-raw ps", ["move-raw", "4095", "--mode", "ps"], 0,
                 "目标已发送：30.000 mm（原始值=4095），模式：位置速度控制\n", "", ["001#A1FF0FD007000000"]),
                ("pwm", ["pwm", "-1000"], 0, "恒 PWM 指令已发送：PWM=-1000，占空比=-100.0%\n", "", ["001#A618FC"]),
                ("pwm-zero", ["pwm-zero"], 0, "PWM 归零指令已发送\n", "", ["001#A60000"]),
            ]),
            ("fault=0x10", [
                ("read with a fault", ["read"], 0, AT_REST.replace("0x00", "0x10"), "", ["001#A0"]),
                ("clear", ["clear"], 0, "清故障指令已发送\n", "", ["001#A5"]),
                ("read after clear", ["read"], 0, AT_REST, "", ["001#A0"]),
            ]),
            ("id=127", [
                ("read on ID 0x7F", ["--id", "0x7F", "read"], 0, AT_REST, "", ["07F#A0"]),
            ]),
            ("foreign=9;version_first=0", [
                ("read amid foreign frames", ["read"], 0, AT_REST, "", ["001#A0"]),
                ("version amid foreign frames", ["version"], 0, VERSION, "", ["001#F0"]),
            ]),
            ("version_fault=long_last", [
                ("version of 128 packets", ["version"], 0,
                 "设备版本：" + "".join(str(p % 10) * 6 for p in range(128)) + "\n", "", ["001#F0"]),
            ]),
            ("id=2", [
                ("drive with another ID", ["--timeout", "0.05", "read"], 1, "", TIMEOUT, ["001#A0"]),
            ]),
        ]
        for settings, rows in groups:
            drive_id = 127 if settings == "id=127" else 2 if settings == "id=2" else 1
            with Sim(settings, drive_id=drive_id):
                for name, args, rc, out, err, sent in rows:
                    with self.subTest(name):
                        self.recorder.take()
                        self.assertOutcome(run(ON_VCAN0 + args), rc, out, err)
                        self.assertEqual(self.recorder.requests(), sent)

    def test_dry_run_previews_the_frames_that_go_on_the_wire(self):
        """The TX lines of --dry-run and what candump records on vcan0 for the same command are the same frames."""
        commands = [
            ["read"], ["watch", "--count", "1"], ["sn"], ["version"], ["move-mm", "7.5", "--current", "0"],
            ["move-raw", "0", "--mode", "ps", "--speed", "65535"], ["pwm", "-1"], ["pwm-zero"], ["clear"],
        ]
        candump = subprocess.Popen(["candump", "-L", "vcan0,000:F00"], stdout=subprocess.PIPE, bufsize=0)
        lines = iter(candump.stdout.readline, b"")
        probe = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
        probe.bind(("vcan0",))

        def recorded(marker):
            """candump's frames up to the marker frame 0FF#<marker>, which this sends."""
            probe.send(FRAME.pack(0x0FF, 1, bytes([marker])))
            frames = []
            for line in lines:
                frame = line.decode().split()[-1]
                if frame == "0FF#%02X" % marker:
                    return frames
                if not frame.startswith("0FF#"):  # a late probe of the start
                    frames.append(frame)
            raise AssertionError("candump ended")

        try:
            # candump listens once a probe sent now comes back.
            deadline = time.monotonic() + 30
            while not select.select([candump.stdout], [], [], 0.1)[0]:
                self.assertLess(time.monotonic(), deadline, "candump does not listen")
                probe.send(FRAME.pack(0x0FF, 1, b"\xFF"))
            with Sim("id=5", drive_id=5):
                for marker, command in enumerate(commands):
                    with self.subTest(" ".join(command)):
                        rc, out, err = run(["--dry-run", "--id", "5"] + command)
                        self.assertEqual((rc, err), (0, b""))
                        previews = []
                        for line in out.decode().splitlines():
                            if line.startswith("TX "):
                                words = line.split()
                                previews.append(words[1][5:] + "#" + "".join(words[3:]))
                        self.assertTrue(previews, out)
                        rc, out, err = run(["--interface", "vcan0", "--id", "5"] + command)
                        self.assertEqual((rc, err), (0, b""), out)
                        self.assertEqual(recorded(marker), previews)
        finally:
            candump.terminate()
            candump.wait()
            candump.stdout.close()
            probe.close()


class WaitingFrames(VcanTestCase):
    """255 frames waiting before a request are thrown away; 256 make it fail before it is sent.

    qxd7_sim leaves its junk frames (0x200#55..) after each reply, so the second
    read of one menu session meets them; it is typed only once all of them are on
    the bus, so the queue holds exactly that many frames when the read starts."""

    def read_twice(self, pending):
        junk = "200#55%02X" % (pending - 1)
        with Sim("pending=%d" % pending):
            self.recorder.wait_for(1, junk)  # the junk of the drive's power-up, before the program's socket exists
            self.recorder.take()
            with Session(ON_VCAN0) as session:
                session.write("3\n")
                session.wait_for_stdout(CHOICE + AT_REST + CHOICE)
                self.recorder.wait_for(1, junk)
                session.write("3\n0\n")
                outcome = session.finish()
        return outcome, self.recorder.requests()

    def test_255_waiting_frames_are_discarded(self):
        outcome, sent = self.read_twice(255)
        self.assertOutcome(outcome, 0, opening(dry_run=False) + MENU + CHOICE + AT_REST + CHOICE + AT_REST + CHOICE + BYE)
        self.assertEqual(sent, ["001#A0"] * 2)

    def test_256_waiting_frames_fail_the_read_before_it_is_sent(self):
        outcome, sent = self.read_twice(256)
        self.assertOutcome(outcome, 0, opening(dry_run=False) + MENU + CHOICE + AT_REST + CHOICE + CHOICE + BYE, BUSY)
        self.assertEqual(sent, ["001#A0"])


class ForeignTraffic(VcanTestCase):
    """Frames that are not this drive's status reply never show up in a status line:
    other identifiers, and the reply identifier 0x101 with 7 bytes, with 0xA1 first,
    as an extended-identifier frame and as a remote frame."""

    GENERATORS = [
        ["-I", "2A5"],
        ["-I", "101", "-L", "7", "-D", "A0777777777777"],
        ["-I", "101", "-L", "8", "-D", "A177777777777777"],
        ["-e", "-I", "101", "-L", "8", "-D", "A077777777777777"],
        ["-R", "-I", "101", "-L", "8"],
    ]

    def generate(self, gap):
        return [subprocess.Popen(["cangen", "vcan0", "-g", gap] + g, stdin=subprocess.DEVNULL) for g in self.GENERATORS]

    def stop(self, generators):
        for g in generators:
            g.terminate()
        for g in generators:
            g.wait()

    def test_steady_foreign_traffic(self):
        with Sim():
            generators = self.generate("5")
            try:
                self.recorder.wait_for(1, "101#A0777777777777")
                self.assertOutcome(run(ON_VCAN0 + ["watch", "--count", "20", "--interval", "0.02"]), 0, AT_REST * 20)
            finally:
                self.stop(generators)

    def test_traffic_at_full_rate(self):
        """Under a flood the program may find its queue busy or lose the reply in
        the overflowing socket buffer; whatever it prints is still true."""
        with Sim():
            generators = self.generate("0")
            try:
                self.recorder.wait_for(1, "101#A0777777777777")
                for args in (["read"], ["read"], ["watch", "--count", "5", "--interval", "0.02"]):
                    with self.subTest(" ".join(args)):
                        rc, out, err = run(ON_VCAN0 + args)
                        lines = out.decode().splitlines(keepends=True)
                        self.assertEqual(set(lines) - {AT_REST}, set(), "a status line changed")
                        self.assertIn(err, (b"", BUSY.encode(), TIMEOUT.encode()))
                        self.assertEqual(rc, 0 if err == b"" else 1)
            finally:
                self.stop(generators)


class CtrlC(VcanTestCase):
    def test_ctrl_c_ends_a_script_watch_with_130(self):
        with Sim():
            with Session(ON_VCAN0 + ["watch", "--count", "1000000", "--interval", "0.05"]) as session:
                session.wait_for_stdout(AT_REST)
                session.interrupt()
                rc, out, err = session.finish()
        self.assertEqual((rc, err), (130, b""))
        lines = out.decode().splitlines(keepends=True)
        self.assertTrue(lines and set(lines) == {AT_REST}, "not only whole status lines: %r" % out[-200:])

    def test_ctrl_c_stops_a_menu_watch_and_the_menu_goes_on(self):
        with Sim():
            with Session(ON_VCAN0) as session:
                session.write("4\n1000000\n0.05\n")
                session.wait_for_stdout(WATCH_START + AT_REST)
                session.interrupt()
                session.wait_for_stdout(STOPPED + CHOICE)
                session.write("3\n0\n")
                rc, out, err = session.finish()
        self.assertEqual((rc, err), (0, b""))
        start = (opening(dry_run=False) + MENU + CHOICE + ASK_COUNT + ASK_INTERVAL + WATCH_START).encode()
        end = (STOPPED + CHOICE + AT_REST + CHOICE + BYE).encode()
        self.assertTrue(out.startswith(start) and out.endswith(end), out.decode())
        watched = out[len(start):len(out) - len(end)].decode()
        lines = watched.splitlines(keepends=True)
        self.assertTrue(lines and set(lines) == {AT_REST}, "not only whole status lines: %r" % watched[-200:])


class InterfaceErrors(VcanTestCase):
    def test_interfaces_that_cannot_be_used(self):
        cases = [
            ("no such interface", ["--interface", "nosuch0", "read"], error("找不到 CAN 接口：nosuch0")),
            ("not a CAN interface", ["--interface", "lo", "read"], error("无法打开 CAN 接口：lo；系统错误码：19（No such device）")),
            ("16-byte name", ["--interface", "abcdefghijklmnop", "read"], error("CAN 接口名须为 1～15 个字节")),
        ]
        for name, args, err in cases:
            with self.subTest(name):
                self.assertRun(args, 1, "", err)

    def test_interface_that_is_down(self):
        """The socket opens on a link that is down; the kernel reports ENETDOWN (100)
        once to the freshly bound socket, so a read fails at its first receive
        (emptying the queue), and every send fails."""
        subprocess.run(["ip", "link", "set", "vcan1", "down"], check=True)
        try:
            self.assertRun(["--interface", "vcan1", "read"], 1, "", error("CAN 接收失败：vcan1；系统错误码：100（Network is down）"))
            self.assertRun(["--interface", "vcan1", "clear"], 1, "", error("CAN 发送失败：vcan1；系统错误码：100（Network is down）"))
        finally:
            subprocess.run(["ip", "link", "set", "vcan1", "up"], check=True)


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
