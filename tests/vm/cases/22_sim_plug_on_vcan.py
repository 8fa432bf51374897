"""qxd7_sim with plug=PATH on vcan0: its unit answers only while the file PATH
exists, with the settings written in it, and each new file is a fresh unit.
A missing node is silent on SocketCAN too; the program meets a time-out."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tests", "cli"))
import cli_harness  # noqa: E402
from cli_harness import CliTestCase, error  # noqa: E402

from sim_on_vcan import Sim  # noqa: E402

cli_harness.configure(os.environ["QXD7_DEMO"], timeout=60)

ON_VCAN0 = ["--interface", "vcan0"]
NO_REPLY = error("等待回复超时，设备 ID：1")


def at(raw, mm):
    return "位移=%s mm（原始值=%d） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n" % (mm, raw)


class PluggedUnits(CliTestCase):
    def test_units_come_and_go_with_their_file(self):
        plug = os.path.join(os.environ["CASE_TMP"], "unit")

        def plug_in(settings):
            with open(plug + ".new", "w", encoding="utf-8") as f:
                f.write(settings)
            os.replace(plug + ".new", plug)

        with Sim("delay=0;plug=" + plug):
            self.assertRun(ON_VCAN0 + ["read"], 1, "", NO_REPLY)
            plug_in("sn=QXD7-0003;position=100")
            self.assertRun(ON_VCAN0 + ["sn"], 0, "设备 SN：QXD7-0003\n")
            self.assertRun(ON_VCAN0 + ["move-raw", "4095", "--mode", "ps"], 0,
                           "目标已发送：30.000 mm（原始值=4095），模式：位置速度控制\n")
            os.remove(plug)
            self.assertRun(ON_VCAN0 + ["read"], 1, "", NO_REPLY)
            plug_in("sn=QXD7-0004;position=100")  # a fresh unit, where its settings put it
            self.assertRun(ON_VCAN0 + ["read"], 0, at(100, "0.733"))


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
