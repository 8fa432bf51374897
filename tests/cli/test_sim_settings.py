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

from stand_in import STAND_IN, closed_and_unloaded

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
        for key in ("id=", "delay=", "silent", "stuck", "position=", "fault=", "move_fault=", "overshoot=", "sn=",
                    "version=", "version_first=", "version_fault=", "foreign=", "pending="):
            self.assertIn(key, text)
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                self.assertEqual(self.run_sim(["--help"], stdout=full)[0], 1, "a lost usage text is no success")

    def test_settings_refused_before_the_interface_is_opened(self):
        # Each refused setting ends qxd7_sim with one line and status 1; the
        # interface (which does not exist) is never looked at.
        for settings in ["silent=0", "silent=yes", "position=0x", "position=1e3", "position=4096", "position=-1",
                         "delay=", "id=0", "fault=256"]:
            with self.subTest(settings):
                expected = "qxd7_sim: bad simulator setting %s\n" % settings
                self.assertOutcome(self.run_sim(["--interface", "nosuch0", "--settings", settings]), 1, "", expected)
                self.assertOutcome(self.run_sim(["--interface", "nosuch0"], settings), 1, "", expected)
        self.assertOutcome(self.run_sim(["--interface", "nosuch0", "--settings", "speed=5"]), 1, "",
                           "qxd7_sim: unknown simulator setting speed=5\n")
        self.assertOutcome(self.run_sim([]), 1, "",
                           "qxd7_sim: usage: qxd7_sim --interface NAME [--settings TEXT] (see --help)\n")

    def test_settings_accepted_go_on_to_the_interface(self):
        for settings in ["position=010", "position=0x10", "silent", "silent=1", "delay=+5", "id=none", ""]:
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


if __name__ == "__main__":
    unittest.main()
