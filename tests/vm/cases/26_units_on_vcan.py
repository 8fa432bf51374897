"""units FILE on the SocketCAN path: three units on vcan0, each one a
qxd7_sim started with its own SN and killed again, which is a real unplug
and plug; the second reports a status code that the script's check fails.
The screen, the records and the session file are checked; a missing unit on
SocketCAN is only a time-out, never a station error."""

import glob
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tests", "cli"))
import cli_harness  # noqa: E402
from cli_harness import CliTestCase, Session, error  # noqa: E402
from sim_on_vcan import Sim  # noqa: E402
from test_units import READ_AT_START, RULE, WAITING, detected, timeless  # noqa: E402

cli_harness.configure(os.environ["QXD7_DEMO"], timeout=60)

FAULTY = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x10\n"


def unit_block(sn, read, verdict, tally):
    return (WAITING + detected(sn) + "[1] read\n" + read + "[2] expect status = 0\n" + verdict.format(sn=sn) +
            "本次已测 " + tally + "\n请取下驱动器\n")


PASSED = "检查通过：status = 0x00（应为 0）\n" + RULE + "通过  SN：{sn}  用时 T 秒\n"
FAILED = RULE + "未通过  SN：{sn}  用时 T 秒\n第 2 行：检查未通过：status = 0x10（应为 0）\n"


class UnitsOnVcan(CliTestCase):
    def test_three_units_plugged_by_starting_and_killing_the_simulated_drive(self):
        directory = os.environ["CASE_TMP"]
        script = os.path.join(directory, "station.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write("read\nexpect status = 0\n")
        session_path = os.path.join(directory, "shift.jsonl")
        records = os.path.join(directory, "r")
        os.mkdir(records)
        args = ["--interface", "vcan0", "--station", "vm", "--result", os.path.join(records, "{sn}_{utc}.json"),
                "units", script, "--poll", "0.05", "--count", "3", "--session", session_path]
        units = ["sn=QXD7-0001", "sn=QXD7-0002;fault=0x10", "sn=QXD7-0003"]
        with Session(args) as session:
            for number, settings in enumerate(units, 1):
                session.wait_for_stdout(WAITING)
                sim = Sim("delay=0;" + settings)
                try:
                    if number == len(units):
                        rc, out, err = session.finish()  # --count ends the session after this one
                    else:
                        session.wait_for_stdout("请取下驱动器\n")
                finally:
                    sim.process.kill()  # pulled off the bus: it answers nothing more
                    sim.process.communicate()
                if number < len(units):
                    session.wait_for_stdout("驱动器已取下\n" + WAITING)

        expected = (
            unit_block("QXD7-0001", READ_AT_START, PASSED, "1 台：通过 1 台，未通过 0 台，出错 0 台；一次通过率 100.0%") +
            "驱动器已取下\n" +
            unit_block("QXD7-0002", FAULTY, FAILED, "2 台：通过 1 台，未通过 1 台，出错 0 台；一次通过率 50.0%") +
            "驱动器已取下\n" +
            unit_block("QXD7-0003", READ_AT_START, PASSED, "3 台：通过 2 台，未通过 1 台，出错 0 台；一次通过率 66.7%") +
            "本次共测 3 台：通过 2 台，未通过 1 台，出错 0 台，中断 0 台；一次通过率 66.7%（按 SN 计）\n")
        self.assertEqual(timeless(out), expected)
        self.assertEqual(err, error("第 2 行：检查未通过：status = 0x10（应为 0）").encode())
        self.assertEqual(rc, 0)

        found = []
        for path in glob.glob(os.path.join(records, "*.json")):
            with open(path, encoding="utf-8") as f:
                found.append(json.load(f))
        found.sort(key=lambda r: r["start_utc"])
        self.assertEqual([(r["dut"]["sn"], r["outcome"], r["transport"]["kind"]) for r in found],
                         [("QXD7-0001", "PASS", "socketcan"), ("QXD7-0002", "FAIL", "socketcan"),
                          ("QXD7-0003", "PASS", "socketcan")])

        with open(session_path, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual([line["kind"] for line in lines], ["session", "unit", "unit", "unit", "end"])
        self.assertEqual(lines[0]["station"], "vm")
        self.assertEqual([(u["sn"], u["attempt"], u["outcome"], u["run_id"]) for u in lines[1:4]],
                         [(r["dut"]["sn"], 1, r["outcome"], r["run_id"]) for r in found])
        self.assertTrue(all(os.path.exists(u["files"][0]) for u in lines[1:4]))
        end = lines[-1]
        recount = [sum(r["outcome"] == o for r in found) for o in ("PASS", "FAIL", "ERROR")]
        self.assertEqual([end["tested"], end["passed"], end["failed"], end["errors"], end["first_pass_yield"]],
                         [len(found)] + recount + [66.7])


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
