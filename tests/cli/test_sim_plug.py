"""The simulated drive's plug as the program meets it: with plug=PATH a unit
is on the stand-in's bus only while the file PATH exists, with the settings
written in it. Without the file the program fails as it fails for a missing
node; the adapter alone on its bus reports a bus-heavy status once alone=N
frames went unacknowledged (alone=0: at the first)."""

import os
import subprocess
import unittest

from cli_harness import config, error, run

from stand_in import STAND_IN, StandInCase

SIM_BIN = os.environ.get("QXD7_SIM_BIN", "")

AT_100 = "位移=0.733 mm（原始值=100） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
NO_REPLY = error("等待回复超时，设备 ID：1")


class StandInPlug(StandInCase):
    def plug_in(self, settings):
        """Writes the unit's file under another name and renames it, so that no half-written file is seen."""
        with open(self.plug_path + ".new", "w", encoding="utf-8") as f:
            f.write(settings)
        os.replace(self.plug_path + ".new", self.plug_path)

    def setUp(self):
        super().setUp()
        self.plug_path = os.path.join(self.directory.name, "unit")

    def test_a_unit_answers_only_while_its_file_is_there(self):
        unit = "sn=QXD7-0003\nposition=100\n"
        cases = [
            # name, adapter settings, plug file (None: absent), arguments, status, stdout, stderr
            ("a missing node", "id=none", None, ["read"], 1, "", NO_REPLY),
            ("no plug file", "plug={plug}", None, ["read"], 1, "", NO_REPLY),
            ("no plug file, bus-heavy at once", "plug={plug};alone=0", None, ["read"], 1, "",
             error("PCAN 错误码：0x8")),
            ("plugged, read", "plug={plug}", unit, ["read"], 0, AT_100, ""),
            ("plugged, sn", "plug={plug}", unit, ["sn"], 0, "设备 SN：QXD7-0003\n", ""),
            ("an empty plug file: the adapter's settings", "plug={plug};position=100", "", ["read"], 0, AT_100, ""),
            ("unplugged again", "plug={plug}", None, ["read"], 1, "", NO_REPLY),
        ]
        for name, settings, plug_file, args, rc, stdout, stderr in cases:
            with self.subTest(name):
                if plug_file is None:
                    if os.path.exists(self.plug_path):
                        os.remove(self.plug_path)
                else:
                    self.plug_in(plug_file)
                self.simulate(settings.format(plug=self.plug_path))
                self.assertOutcome(run(["--dll", STAND_IN] + args), rc, stdout, stderr)
                self.assertClosedAndUnloaded()

    def test_a_plug_file_with_an_adapter_setting_ends_the_program_at_once(self):
        self.plug_in("sn=A;log=other.log")
        self.simulate("plug=" + self.plug_path)
        rc, out, err = run(["--dll", STAND_IN, "read"])
        self.assertNotEqual(rc, 0)
        self.assertEqual(out, b"")
        self.assertEqual(err.decode("utf-8"), "QXD7_SIM: plug file %s: simulator setting log=other.log belongs to "
                         "the adapter, not to a plug file\n" % self.plug_path)


@unittest.skipUnless(SIM_BIN, "QXD7_SIM_BIN does not name qxd7_sim (a Linux build only)")
class SimulatorProgramPlug(unittest.TestCase):
    def run_sim(self, args):
        env = dict(os.environ)
        env.pop("QXD7_SIM", None)
        result = subprocess.run([SIM_BIN] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=config.timeout)
        return result.returncode, result.stdout, result.stderr

    def test_plug_is_a_setting_of_qxd7_sim(self):
        rc, out, err = self.run_sim(["--help"])
        self.assertEqual((rc, err), (0, b""))
        self.assertIn("plug=PATH", out.decode("utf-8"))
        for settings in ["plug=", "plug"]:
            with self.subTest(settings):
                self.assertEqual(self.run_sim(["--interface", "nosuch0", "--settings", settings]),
                                 (1, b"", ("qxd7_sim: bad simulator setting %s\n" % settings).encode()))
        rc, out, err = self.run_sim(["--interface", "nosuch0", "--settings", "plug=/nowhere/unit"])
        self.assertEqual((rc, out), (1, b""))
        self.assertTrue(err.startswith(b"qxd7_sim: no interface nosuch0"), err)


if __name__ == "__main__":
    unittest.main()
