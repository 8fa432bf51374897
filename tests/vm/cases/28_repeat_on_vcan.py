"""A repeat block on the SocketCAN path: qxd7_demo against qxd7_sim on vcan0,
its cycles in the console, the cycles CSV, the record and on the bus."""

import csv
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tests", "cli"))
import cli_harness  # noqa: E402
from cli_harness import CliTestCase, error, run  # noqa: E402
from sim_on_vcan import Recorder, Sim  # noqa: E402

cli_harness.configure(os.environ["QXD7_DEMO"], timeout=60)

FAST = "--wait 2 --speed 65535 --interval 0.001 --settle 0"


class RepeatOnVcan(CliTestCase):
    def setUp(self):
        self.recorder = Recorder()
        self.directory = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.recorder.close()
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def run_block(self, text):
        with open(self.path("s.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        self.recorder.take()
        outcome = run(["--interface", "vcan0", "--result", self.path("r.json"), "run", self.path("s.txt")])
        with open(self.path("cycles.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        with open(self.path("r.json"), encoding="utf-8") as f:
            record = json.load(f)
        return outcome, rows, record, self.recorder.requests()

    def test_a_block_of_reads(self):
        with Sim("delay=0"):
            (rc, out, err), rows, record, requests = self.run_block(
                "repeat 200 --cycles %s\nread\nexpect status = 0\nend\n" % self.path("cycles.csv"))
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.decode().endswith("重复结束：共 200 次，通过 200 次，未通过 0 次\n"), out.decode())
        self.assertEqual([r["cycle"] for r in rows], [str(k) for k in range(1, 201)])
        self.assertEqual(record["steps"][2]["figures"][0]["n"], 200)
        # The opening SN and version reads, then one status request a cycle.
        self.assertEqual(requests.count("001#A0"), 200)

    def test_the_drives_fault_fails_the_cycle_it_predicts(self):
        with Sim("delay=0;fault_at_move=5"):
            (rc, out, err), rows, record, _ = self.run_block(
                "repeat 10 --cycles %s\nclear\nmove-mm 10 %s\nmove-mm 0 %s\nend\n" % (self.path("cycles.csv"), FAST, FAST))
        message = "第 3 行：驱动器报告状态码 0x10，未确认到位（当前 5.004 mm，目标 10.000 mm）"
        self.assertEqual((rc, err.decode()), (1, error(message)))
        self.assertIn("第 3 次：未通过：" + message + "\n重复结束：共 3 次，通过 2 次，未通过 1 次\n第一次未通过：第 3 次\n",
                      out.decode())
        self.assertEqual([r["outcome"] for r in rows], ["PASS", "PASS", "FAIL"])
        self.assertEqual(record["steps"][0]["repeat"]["first_failed_cycle"], 3)


if __name__ == "__main__":
    unittest.main()
