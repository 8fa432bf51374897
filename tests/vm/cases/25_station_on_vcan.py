"""The test-station commands on the SocketCAN path: qxd7_demo against several
simulated drives of qxd7_sim on vcan0, with stdout, stderr and exit status
compared byte for byte and the requests read off the interface."""

import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tests", "cli"))
import cli_harness  # noqa: E402
from cli_harness import CliTestCase, TerminalSession, error, needs_terminal, run  # noqa: E402
from sim_on_vcan import Recorder, Sim  # noqa: E402

cli_harness.configure(os.environ["QXD7_DEMO"], timeout=60)

ON_VCAN0 = ["--interface", "vcan0"]
AT_REST = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
SENT_10 = "目标已发送：10.000 mm（原始值=1365），模式：位置速度电流控制\n"
ARRIVED = re.compile(r"位移=(\d+\.\d{3}) mm（原始值=\d+） 速度=-?\d+\.\d{3} 行程/s 电流=-?\d+ mA 状态码=0x00\n"
                     r"已到达目标位置，用时 \d+\.\d{3} 秒\n\Z")
ALL_REQUESTS = ["%03X#A0" % i for i in range(1, 128)]


def found(*ids):
    return "".join("ID %d：%s" % (i, AT_REST) for i in ids) + "共发现 %d 台设备\n" % len(ids)


class Station(CliTestCase):
    def setUp(self):
        self.recorder = Recorder()

    def tearDown(self):
        self.recorder.close()

    def outcome_and_requests(self, args, stdin=b""):
        self.recorder.take()
        outcome = run(ON_VCAN0 + args, stdin)
        return outcome, self.recorder.requests()

    def assert_arrived(self, outcome, target=10.0):
        rc, out, err = outcome
        self.assertEqual((rc, err), (0, b""), out)
        text = out.decode()
        self.assertTrue(text.startswith(SENT_10), text)
        match = ARRIVED.match(text, len(SENT_10))
        self.assertIsNotNone(match, text)
        self.assertLessEqual(abs(float(match.group(1)) - target), 0.1)

    def test_scan(self):
        cases = [
            ("id=3,7,20", "3,7,20", [
                ("three drives", ["scan"], 0, found(3, 7, 20), "", ALL_REQUESTS),
                ("a range without drives", ["--timeout", "0.2", "scan", "--from", "4", "--to", "6"], 1, "",
                 error("未发现任何设备（ID 4～6）"), ["004#A0", "005#A0", "006#A0"]),
            ]),
            ("id=3,5,6,20", "3,5,6,20", [
                ("only the range", ["scan", "--from", "5", "--to", "6"], 0, found(5, 6), "", ["005#A0", "006#A0"]),
            ]),
            ("id=none", "none", [
                ("no drive", ["--timeout", "0.2", "scan"], 1, "", error("未发现任何设备（ID 1～127）"), ALL_REQUESTS),
            ]),
            # each reply comes after frames of another node, of the wrong length, of another code and kind
            ("id=3,7,20;foreign=8", "3,7,20", [
                ("amid foreign frames", ["scan"], 0, found(3, 7, 20), "", ALL_REQUESTS),
            ]),
        ]
        for settings, ids, rows in cases:
            with Sim(settings, drive_id=ids):
                for name, args, rc, out, err, sent in rows:
                    with self.subTest(name):
                        outcome, requests = self.outcome_and_requests(args)
                        self.assertOutcome(outcome, rc, out, err)
                        self.assertEqual(requests, sent)

    def test_scan_amid_traffic_of_other_nodes(self):
        """Frames on other identifiers, and on a drive's reply identifier with 7 bytes, another
        code, an extended identifier or as a remote frame, never count as a drive."""
        generators = [
            ["-I", "2A5"],
            ["-I", "104", "-L", "7", "-D", "A0777777777777"],
            ["-I", "104", "-L", "8", "-D", "A177777777777777"],
            ["-e", "-I", "104", "-L", "8", "-D", "A077777777777777"],
            ["-R", "-I", "104", "-L", "8"],
        ]
        with Sim("id=3,7,20", drive_id="3,7,20"):
            running = [subprocess.Popen(["cangen", "vcan0", "-g", "2"] + g, stdin=subprocess.DEVNULL)
                       for g in generators]
            try:
                self.recorder.wait_for(1, "104#A0777777777777")
                outcome, requests = self.outcome_and_requests(["scan"])
            finally:
                for g in running:
                    g.terminate()
                for g in running:
                    g.wait()
        self.assertOutcome(outcome, 0, found(3, 7, 20))

    def test_move_and_check(self):
        with Sim():
            outcome, requests = self.outcome_and_requests(["move-mm", "10", "--wait", "10"])
        self.assert_arrived(outcome)
        self.assertEqual(requests[0], "001#AA5505D007200300")
        self.assertEqual(set(requests[1:]), {"001#A0"})

    def test_a_stuck_drive_times_out_after_the_wait(self):
        with Sim("stuck"):
            start = time.monotonic()
            outcome, requests = self.outcome_and_requests(["move-mm", "10", "--wait", "0.5"])
            elapsed = time.monotonic() - start
        self.assertOutcome(outcome, 1, SENT_10, error("未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）"))
        self.assertGreaterEqual(elapsed, 0.5)
        self.assertEqual(set(requests[1:]), {"001#A0"})

    def test_a_status_code_during_the_move(self):
        with Sim("move_fault=0x20"):
            outcome, _ = self.outcome_and_requests(["move-mm", "10", "--wait", "10"])
        self.assertOutcome(outcome, 1,
                           SENT_10 + "位移=12.505 mm（原始值=1707） 速度=0.000 行程/s 电流=0 mA 状态码=0x20\n",
                           error("驱动器报告状态码 0x20，未确认到位（当前 12.505 mm，目标 10.000 mm）"))

    def test_a_station_script(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "station.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("scan --from 1 --to 2\nmove-mm 10 --wait 10\nclear\n")
            with Sim("id=1,2", drive_id="1,2"):
                outcome, requests = self.outcome_and_requests(["run", path])
                rc, out, err = outcome
                self.assertEqual((rc, err), (0, b""), out)
                text = out.decode()
                head = "[1] scan --from 1 --to 2\n" + found(1, 2) + "[2] move-mm 10 --wait 10\n"
                tail = "[3] clear\n清故障指令已发送\n"
                self.assertTrue(text.startswith(head) and text.endswith(tail), text)
                self.assert_arrived((0, text[len(head):-len(tail)].encode(), b""))
                self.assertEqual(requests[:3], ["001#A0", "002#A0", "001#AA5505D007200300"])
                self.assertEqual(requests[-1], "001#A5")

                # a mistyped line: nothing reaches the bus
                with open(path, "w", encoding="utf-8") as f:
                    f.write("clear\nread\nmove-mm 99\n")
                outcome, requests = self.outcome_and_requests(["run", path])
                self.assertOutcome(outcome, 1, "", error("第 3 行：位移必须在 0～30 mm 范围内"))
                self.assertEqual(requests, [])

            # a failure in line 2 stops the run: line 3 is never sent
            with Sim("silent"):
                outcome, requests = self.outcome_and_requests(["--timeout", "0.2", "run", "-"], "clear\nread\npwm-zero\n")
            self.assertOutcome(outcome, 1, "[1] clear\n清故障指令已发送\n[2] read\n", error("第 2 行：等待回复超时，设备 ID：1"))
            self.assertEqual(requests, ["001#A5", "001#A0"])

    def test_a_recorded_station_run_with_every_placeholder_path(self):
        import json

        import jsonschema
        import junitparser

        with open(os.path.join(os.environ["SOURCE_DIR"], "docs", "result.schema.json"), encoding="utf-8") as f:
            validator = jsonschema.Draft202012Validator(json.load(f))
        with tempfile.TemporaryDirectory() as directory:
            script = os.path.join(directory, "station.txt")
            unit = os.path.join(directory, "{sn}")  # a folder per unit, made by the run
            with open(script, "w", encoding="utf-8") as f:
                f.write('read\nexpect status = 0\nmove-mm 10 --wait 10 --csv %s/{utc}.csv --plot %s/{utc}.html\n'
                        'expect position_mm 9.9 10.1\nversion\nexpect version ~ "QX-D7 FW 2.3.*"\n' % (unit, unit))
            given = {"trace": unit + "/{utc}.log", "junit": unit + "/{utc}.xml", "csv": unit + "/{utc}.csv",
                     "plot": unit + "/{utc}.html"}
            with Sim():
                outcome, requests = self.outcome_and_requests(
                    ["--station", "vm", "--trace", given["trace"], "--result", unit + "/{utc}.json",
                     "--junit", given["junit"], "run", script])
            rc, out, err = outcome
            self.assertEqual((rc, err), (0, b""), out)
            self.assertEqual(requests[:6], ["001#E6%02X" % i for i in range(5)] + ["001#F0"], "SN and version first")
            folder = os.path.join(directory, "QXD7-2026-000123")
            names = sorted(os.listdir(folder))
            self.assertEqual(len(names), 5, names)
            self.assertEqual(len({n.rsplit(".", 1)[0] for n in names}), 1, "every file named by the run's start")
            with open(os.path.join(folder, [n for n in names if n.endswith(".json")][0]), encoding="utf-8") as f:
                record = json.load(f)
            self.assertEqual(sorted((f["kind"], f["given"]) for f in record["files"]), sorted(given.items()))
            self.assertEqual(sorted(os.path.basename(f["path"]) for f in record["files"]),
                             sorted(n for n in names if not n.endswith(".json")))
            with open(os.path.join(folder, [n for n in names if n.endswith(".log")][0]), encoding="utf-8") as f:
                self.assertIn(" vcan0 001#E600\n", f.read(), "the trace of the run, renamed at its end")
            validator.validate(record)
            self.assertEqual(record["transport"],
                             {"kind": "socketcan", "interface": "vcan0", "channel": None, "bitrate": None, "library": None})
            self.assertEqual((record["dut"]["sn"], record["dut"]["version"]),
                             ("QXD7-2026-000123", "QX-D7 FW 2.3.1 HW B 2026-06-18"))
            self.assertEqual((record["outcome"], record["exit_status"]), ("PASS", 0))
            self.assertEqual([s["outcome"] for s in record["steps"]], ["PASS"] * 6)
            suite = list(junitparser.JUnitXml.fromfile(os.path.join(folder, [n for n in names if n.endswith(".xml")][0])))[0]
            self.assertEqual((suite.tests, suite.failures, suite.errors, suite.skipped, suite.hostname),
                             (6, 0, 0, 0, socket.gethostname()))
            self.assertIn(("station", "vm"), [(p.name, p.value) for p in suite.properties()])

    @needs_terminal
    def test_ctrl_c_in_a_terminal_ends_the_wait_with_130(self):
        with Sim("stuck"):
            self.recorder.take()
            with TerminalSession(ON_VCAN0 + ["move-mm", "10", "--wait", "60"]) as session:
                session.wait_for_stdout(SENT_10)
                self.recorder.wait_for(3, "001#A0")  # well into the wait
                session.ctrl_c()
                outcome = session.finish()
        self.assertOutcome(outcome, 130, SENT_10)


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
