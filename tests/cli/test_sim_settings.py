"""The simulated drive's settings as its users meet them: qxd7_sim, the drive
on a Linux CAN interface (QXD7_SIM_BIN names it), and the stand-in adapter
library (QXD7_STAND_IN), which read the same settings text. Numbers there are
read as the program reads its own: decimal, or hexadecimal after 0x, never
octal; a flag takes no value but 1."""

import os
import subprocess
import tempfile
import unittest

from cli_harness import CliTestCase, config, run

from stand_in import STAND_IN, StandInCase, closed_and_unloaded

SIM_BIN = os.environ.get("QXD7_SIM_BIN", "")


@unittest.skipUnless(SIM_BIN, "QXD7_SIM_BIN does not name qxd7_sim (a Linux build only)")
class SimulatorProgram(CliTestCase):
    def run_sim(self, args, settings=None, stdout=subprocess.PIPE):
        env = dict(os.environ)
        env.pop("QXD7_SIM", None)
        if settings is not None:
            env["QXD7_SIM"] = settings
        result = subprocess.run([SIM_BIN] + args, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                env=env, timeout=config.timeout)
        return result.returncode, result.stdout, result.stderr

    def test_help(self):
        rc, out, err = self.run_sim(["--help"])
        self.assertEqual((rc, err), (0, b""))
        text = out.decode("utf-8")
        self.assertTrue(text.startswith("usage: qxd7_sim --interface NAME [--settings TEXT]\n"), text)
        self.assertTrue(text.endswith("\n"), text)
        for key in ("id=", "delay=", "silent", "stuck", "position=", "fault=", "move_fault=", "overshoot=", "wear=",
                    "fault_at_move=", "sn=", "version=", "version_first=", "version_fault=", "foreign=", "pending="):
            self.assertIn(key, text)
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                self.assertEqual(self.run_sim(["--help"], stdout=full)[0], 1, "a lost usage text is no success")

    def test_settings_refused_before_the_interface_is_opened(self):
        # Each refused setting ends qxd7_sim with one line and status 1; the
        # interface (which does not exist) is never looked at.
        for settings in ["silent=0", "silent=yes", "position=0x", "position=1e3", "position=4096", "position=-1",
                         "delay=", "id=0", "fault=256", "wear=", "wear=100.5", "wear=-1", "wear=2.5.1", "wear=1e1",
                         "wear=0x10", "wear=nan", "fault_at_move=-1", "fault_at_move=1.5", "fault_at_move=x"]:
            with self.subTest(settings):
                expected = "qxd7_sim: bad simulator setting %s\n" % settings
                self.assertOutcome(self.run_sim(["--interface", "nosuch0", "--settings", settings]), 1, "", expected)
                self.assertOutcome(self.run_sim(["--interface", "nosuch0"], settings), 1, "", expected)
        self.assertOutcome(self.run_sim(["--interface", "nosuch0", "--settings", "speed=5"]), 1, "",
                           "qxd7_sim: unknown simulator setting speed=5\n")
        self.assertOutcome(self.run_sim([]), 1, "",
                           "qxd7_sim: usage: qxd7_sim --interface NAME [--settings TEXT] (see --help)\n")

    def test_settings_accepted_go_on_to_the_interface(self):
        for settings in ["position=010", "position=0x10", "silent", "silent=1", "delay=+5", "id=none", "", "wear=2.5",
                         "wear=100", "fault_at_move=1000", "fault_at_move=0x10"]:
            with self.subTest(settings):
                rc, out, err = self.run_sim(["--interface", "nosuch0", "--settings", settings])
                self.assertEqual((rc, out), (1, b""))
                self.assertTrue(err.startswith(b"qxd7_sim: no interface nosuch0"), err)


@unittest.skipUnless(STAND_IN, "QXD7_STAND_IN does not name the stand-in adapter library")
class StandInPosition(CliTestCase):
    def test_position_is_read_as_the_program_reads_numbers(self):
        cases = [
            ("leading zero, not octal", "position=010", "位移=0.073 mm（原始值=10）"),
            ("hexadecimal", "position=0x10", "位移=0.117 mm（原始值=16）"),
            ("upper-case hexadecimal", "position=0X7FF", "位移=14.996 mm（原始值=2047）"),
            ("plus sign", "position=+4095", "位移=30.000 mm（原始值=4095）"),
        ]
        with tempfile.TemporaryDirectory() as directory:
            log_path = os.path.join(directory, "calls.log")
            try:
                for name, settings, position in cases:
                    with self.subTest(name):
                        os.environ["QXD7_SIM"] = settings + ";log=" + log_path
                        self.assertOutcome(run(["--dll", STAND_IN, "read"]), 0,
                                           position + " 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n")
                        with open(log_path, encoding="utf-8") as log:
                            self.assertTrue(closed_and_unloaded(log.read()))
            finally:
                os.environ.pop("QXD7_SIM", None)


class StandInMoveCount(StandInCase):
    """Wear and the planned fault, counted in the position moves a drive hears."""

    def script(self, settings, lines):
        self.simulate("delay=0;" + settings)
        return run(["--dll", STAND_IN, "run", "-"], "".join(line + "\n" for line in lines))

    def test_a_bad_value_ends_the_program_at_once_with_its_item(self):
        for settings in ["wear=101", "wear=2,5", "fault_at_move=-3"]:
            with self.subTest(settings):
                os.environ["QXD7_SIM"] = settings
                rc, out, err = run(["--dll", STAND_IN, "read"])
                self.assertNotEqual(rc, 0)
                self.assertEqual(out, b"")
                self.assertEqual(err.decode("utf-8"), "QXD7_SIM: bad simulator setting %s\n" % settings)

    def test_the_kth_move_faults_and_the_code_stays_until_cleared(self):
        # Moves to where the drive stands: the planned one faults at once, so nothing waits on time.
        sent = "目标已发送：15.004 mm（原始值=2048），模式：位置速度电流控制\n"
        at_2048 = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x%02X\n"
        lines = ["move-raw 2048", "read", "move-raw 2048", "read", "move-raw 2048", "read", "clear", "read",
                 "move-raw 2048", "read"]
        replies = [sent, at_2048 % 0, sent, at_2048 % 0x10, sent, at_2048 % 0x10, "清故障指令已发送\n", at_2048 % 0,
                   sent, at_2048 % 0]
        expected = "".join("[%d] %s\n%s" % (n, line, reply) for n, (line, reply) in enumerate(zip(lines, replies), 1))
        self.assertOutcome(self.script("fault_at_move=2", lines), 0, expected)
        self.assertClosedAndUnloaded()

    def test_move_1001_runs_slower_by_the_wear(self):
        # 1000 moves to where it stands, then a full stroke at 1 stroke/s: the
        # drive runs it at half that speed and reports so while it moves. (A
        # move reads no reply: a read now and then keeps the queue short.)
        lines = ["move-raw 0 --speed 1000", "read"] * 1000 + ["move-raw 4095 --speed 1000", "read"]
        rc, out, err = self.script("position=0;wear=50", lines)
        self.assertEqual((rc, err), (0, b""))
        last = out.decode("utf-8").splitlines()[-1]
        self.assertRegex(last, r"^位移=[0-9.]+ mm（原始值=\d+） 速度=0\.500 行程/s ")
        rc, out, err = self.script("position=0;wear=50", lines[-2:])
        self.assertRegex(out.decode("utf-8").splitlines()[-1], r" 速度=1\.000 行程/s ", "move 1 at full speed")


if __name__ == "__main__":
    unittest.main()
