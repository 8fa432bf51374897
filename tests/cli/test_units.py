"""units FILE: the station's loop over units, against the stand-in library
with a plug file. A test plugs a unit by writing the file and unplugs it by
removing it, and waits for the program's own lines before it does either, so
that no case depends on the machine's timing."""

import glob
import json
import os
import re
import signal
import time

from cli_harness import Session, config, error, needs_signals, run

from stand_in import STAND_IN, StandInCase

READ_AT_START = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
VERSION = "QX-D7 FW 2.3.1 HW B 2026-06-18"
RULE = "─" * 40 + "\n"
WAITING = "等待接入驱动器……\n"


def timeless(text):
    """The text with the times a verdict took as T: they depend on the machine."""
    return re.sub(r"用时 \d+\.\d 秒", "用时 T 秒", text.decode("utf-8") if isinstance(text, bytes) else text)


def detected(sn):
    return "检测到驱动器，开始测试\n设备 SN：%s\n设备版本：%s\n" % (sn, VERSION)


class Units(StandInCase):
    def setUp(self):
        super().setUp()
        self.plug_path = os.path.join(self.directory.name, "unit")
        self.records = os.path.join(self.directory.name, "r")
        os.mkdir(self.records)
        self.script = self.path("station.txt", "read\nexpect status = 0\n")

    def path(self, name, text=None):
        path = os.path.join(self.directory.name, name)
        if text is not None:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return path

    def plug_in(self, settings):
        with open(self.plug_path + ".new", "w", encoding="utf-8") as f:
            f.write(settings)
        os.replace(self.plug_path + ".new", self.plug_path)

    def unplug(self):
        os.remove(self.plug_path)

    def requests_before_the_first_unit(self):
        """The status requests that the call log shows before the first request of another kind."""
        count = 0
        for line in self.written():
            if line != "write 001 1 A0":
                break
            count += 1
        return count

    def units(self, *options, script=None):
        return ["--dll", STAND_IN, "--result", os.path.join(self.records, "{sn}_{utc}.json"), "units",
                script or self.script, "--poll", "0.05"] + list(options)

    def record_list(self):
        records = []
        for path in glob.glob(os.path.join(self.records, "*.json")):
            with open(path, encoding="utf-8") as f:
                records.append(json.load(f))
        return sorted(records, key=lambda r: r["start_utc"])

    def test_unit_after_unit_with_the_tally_and_the_session_file(self):
        session_path = self.path("shift.jsonl")
        self.simulate("delay=0;plug=" + self.plug_path)
        with Session(self.units("--count", "3", "--session", session_path)) as session:
            # No unit: the adapter alone on its bus keeps three requests, then reports bus-heavy, then a
            # full queue; all of it is still a wait, and the kept requests' replies come together when
            # the unit is plugged.
            session.wait_for_stdout(WAITING)
            time.sleep(1)  # some 20 polls; the call log shows afterwards how many there were
            self.plug_in("sn=QXD7-0001\nfault=0x10\n")
            session.wait_for_stdout("请取下驱动器\n")
            self.unplug()
            session.wait_for_stdout("驱动器已取下\n" + WAITING)
            self.plug_in("sn=QXD7-0001\n")  # the same unit again, repaired: its second attempt
            session.wait_for_stdout("请取下驱动器\n")
            self.unplug()
            session.wait_for_stdout("驱动器已取下\n" + WAITING)
            self.plug_in("sn=QXD7-0002\n")
            rc, out, err = session.finish()
        failing = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x10\n"
        expected = (
            WAITING + detected("QXD7-0001") + "[1] read\n" + failing + "[2] expect status = 0\n" + RULE +
            "未通过  SN：QXD7-0001  用时 0.0 秒\n第 2 行：检查未通过：status = 0x10（应为 0）\n"
            "本次已测 1 台：通过 0 台，未通过 1 台，出错 0 台；一次通过率 0.0%\n请取下驱动器\n驱动器已取下\n" +
            WAITING + detected("QXD7-0001") + "[1] read\n" + READ_AT_START + "[2] expect status = 0\n"
            "检查通过：status = 0x00（应为 0）\n" + RULE + "通过  SN：QXD7-0001  用时 0.0 秒\n"
            "本次已测 2 台：通过 1 台，未通过 1 台，出错 0 台；一次通过率 0.0%\n请取下驱动器\n驱动器已取下\n" +
            WAITING + detected("QXD7-0002") + "[1] read\n" + READ_AT_START + "[2] expect status = 0\n"
            "检查通过：status = 0x00（应为 0）\n" + RULE + "通过  SN：QXD7-0002  用时 0.0 秒\n"
            "本次已测 3 台：通过 2 台，未通过 1 台，出错 0 台；一次通过率 50.0%\n请取下驱动器\n"
            "本次共测 3 台：通过 2 台，未通过 1 台，出错 0 台，中断 0 台；一次通过率 50.0%（按 SN 计）\n")
        self.assertEqual(timeless(out), timeless(expected))
        self.assertBytes(err, error("第 2 行：检查未通过：status = 0x10（应为 0）"), "stderr")
        self.assertEqual(rc, 0)

        self.assertGreaterEqual(self.requests_before_the_first_unit(), 6)  # past bus-heavy and a full queue
        records = self.record_list()
        self.assertEqual([(r["dut"]["sn"], r["outcome"], r["error_code"]) for r in records],
                         [("QXD7-0001", "FAIL", "check_failed"), ("QXD7-0001", "PASS", None),
                          ("QXD7-0002", "PASS", None)])
        self.assertEqual(len({r["run_id"] for r in records}), 3)
        with open(session_path, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual([line["kind"] for line in lines], ["session", "unit", "unit", "unit", "end"])
        self.assertEqual([(u["sn"], u["attempt"], u["outcome"]) for u in lines[1:4]],
                         [("QXD7-0001", 1, "FAIL"), ("QXD7-0001", 2, "PASS"), ("QXD7-0002", 1, "PASS")])
        self.assertEqual([u["run_id"] for u in lines[1:4]], [r["run_id"] for r in records])
        self.assertTrue(all(os.path.exists(u["files"][0]) for u in lines[1:4]))
        end = lines[-1]
        self.assertEqual((end["tested"], end["passed"], end["failed"], end["errors"], end["first_pass_yield"]),
                         (3, 2, 1, 0, 50.0))

    def test_a_unit_that_stays_is_tested_once_and_a_swap_is_a_new_unit(self):
        self.simulate("delay=0;plug=" + self.plug_path)
        with Session(self.units("--count", "2")) as session:
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0001\n")
            session.wait_for_stdout("请取下驱动器\n")
            self.plug_in("sn=QXD7-0002\n")  # another file in its place, with no poll in between unanswered
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out.decode("utf-8").count("检测到驱动器，开始测试"), 2)
        self.assertNotIn("驱动器已取下", out.decode("utf-8"))
        self.assertEqual([r["dut"]["sn"] for r in self.record_list()], ["QXD7-0001", "QXD7-0002"])

    def test_a_unit_removed_in_mid_script_is_an_error_and_the_loop_waits_again(self):
        script = self.path("slow.txt", "read\nsleep 0.5\nread\n")
        self.simulate("delay=0;plug=" + self.plug_path)
        with Session(self.units("--count", "2", "--gone", "1", script=script)) as session:
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0001\n")
            session.wait_for_stdout("[2] sleep 0.5\n")
            self.unplug()
            session.wait_for_stdout("请取下驱动器\n")
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0002\n")
            rc, out, err = session.finish()
        self.assertEqual(rc, 0)
        self.assertIn(RULE + "出错  SN：QXD7-0001  用时 ", out.decode("utf-8"))
        self.assertBytes(err, error("第 3 行：等待回复超时，设备 ID：1"), "stderr")
        records = self.record_list()
        self.assertEqual([(r["outcome"], r["error_code"]) for r in records], [("ERROR", "no_reply"), ("PASS", None)])

    def test_a_failure_of_the_station_ends_the_shift_after_the_units_records(self):
        self.simulate("delay=0;plug=" + self.plug_path)
        folder = os.path.join(self.directory.name, "gone")
        os.mkdir(folder)
        result = os.path.join(folder, "{sn}.json")
        with Session(["--dll", STAND_IN, "--result", result, "--junit", os.path.join(self.records, "{sn}.xml"),
                      "units", self.script, "--poll", "0.05"]) as session:
            session.wait_for_stdout(WAITING)
            os.rmdir(folder)  # the archive's folder is now a file: no unit can be recorded any more
            open(folder, "w").close()
            self.plug_in("sn=QXD7-0001\n")
            rc, out, err = session.finish()
        message = "无法写入结果文件：%s；" % os.path.join(folder, "QXD7-0001.json")
        self.assertEqual(rc, 1)
        self.assertTrue(err.decode("utf-8").startswith("错误：" + message), err)
        self.assertEqual(err.decode("utf-8").count("\n"), 1, err)  # one error line
        self.assertTrue(timeless(out).endswith(
            "本次共测 1 台：通过 0 台，未通过 0 台，出错 1 台，中断 0 台；一次通过率 0.0%（按 SN 计）\n"), out)
        # The unit's other record says why.
        with open(os.path.join(self.records, "QXD7-0001.xml"), encoding="utf-8") as f:
            self.assertIn(message, f.read())

    def test_confirmation_at_the_prompt(self):
        self.simulate("delay=0;plug=" + self.plug_path)
        prompt = "SN：QXD7-0001，按回车开始测试，或扫描驱动器上的条码（q 结束）："
        with Session(self.units("--confirm")) as session:
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0001\n")
            session.wait_for_stdout(prompt)
            session.write("QXD7-0009\n")  # the label of another unit
            session.wait_for_stdout("请取下驱动器\n")
            self.unplug()
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0001\n")
            session.wait_for_stdout(prompt)
            session.write("QXD7-0001\n")
            session.wait_for_stdout("请取下驱动器\n")
            self.unplug()
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0001\n")
            session.wait_for_stdout(prompt)
            session.write("q\n")
            rc, out, err = session.finish()
        mismatch = "扫描的 SN 与驱动器不一致：扫描 QXD7-0009，驱动器 QXD7-0001"
        self.assertEqual(rc, 0)
        self.assertBytes(err, error(mismatch), "stderr")
        text = timeless(out)
        self.assertIn(RULE + "出错  SN：QXD7-0001  用时 T 秒\n" + mismatch + "\n", text)
        self.assertTrue(text.endswith(prompt + "本次共测 2 台：通过 1 台，未通过 0 台，出错 1 台，中断 0 台；"
                                      "一次通过率 0.0%（按 SN 计）\n"), text)
        records = self.record_list()
        self.assertEqual([(r["outcome"], r["error_code"]) for r in records], [("ERROR", "sn_mismatch"), ("PASS", None)])
        self.assertTrue(all(s["outcome"] == "SKIPPED" for s in records[0]["steps"]))

    @needs_signals
    def test_a_stop_while_waiting_ends_the_shift_and_during_a_unit_aborts_it(self):
        for sig, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
            with self.subTest(sig.name):
                if sig != signal.SIGINT and config.launcher:
                    self.skipTest("the launcher (Wine) ends the program itself on SIGTERM")
                for path in glob.glob(os.path.join(self.records, "*")):
                    os.remove(path)
                script = self.path("slow.txt", "read\nsleep 30\n")
                self.simulate("delay=0;plug=" + self.plug_path)
                with Session(self.units(script=script)) as session:
                    session.wait_for_stdout(WAITING)
                    session.process.send_signal(sig)
                    rc, out, err = session.finish()
                self.assertOutcome((rc, out, err), 0, WAITING + "本次共测 0 台：通过 0 台，未通过 0 台，出错 0 台，"
                                   "中断 0 台；一次通过率 —（按 SN 计）\n")
                with Session(self.units(script=script)) as session:
                    session.wait_for_stdout(WAITING)
                    self.plug_in("sn=QXD7-0001\n")
                    session.wait_for_stdout("[2] sleep 30\n")
                    session.process.send_signal(sig)
                    rc, out, err = session.finish()
                self.unplug()
                self.assertEqual((rc, err), (status, b""))
                self.assertTrue(out.decode("utf-8").endswith(
                    "本次共测 1 台：通过 0 台，未通过 0 台，出错 0 台，中断 1 台；一次通过率 0.0%（按 SN 计）\n"))
                [record] = self.record_list()
                self.assertEqual((record["outcome"], record["exit_status"]), ("ABORTED", status))

    def test_refusals_before_anything_is_sent(self):
        self.simulate("delay=0;plug=" + self.plug_path)
        script = self.script
        cases = [
            ("a record path without a placeholder",
             ["--dll", STAND_IN, "--result", "r.json", "units", script],
             "逐台测试时 --result 的路径必须含有 {sn} 或 {utc}"),
            ("junit without a placeholder", ["--dll", STAND_IN, "--junit", "j.xml", "units", script],
             "逐台测试时 --junit 的路径必须含有 {sn} 或 {utc}"),
            ("a poll too fast", ["--dll", STAND_IN, "units", script, "--poll", "0.01"], "查询间隔必须为 0.05～10 秒"),
            ("gone out of range", ["--dll", STAND_IN, "units", script, "--gone", "0"], "gone 范围必须为 1..100"),
            ("no script", ["--dll", STAND_IN, "units"], "请输入脚本文件路径"),
            ("an unknown option", ["--dll", STAND_IN, "units", script, "--fast"], "未知参数：--fast"),
            ("a dry run", ["--dry-run", "units", script], "逐台测试不能试运行：试运行中没有驱动器应答"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                self.assertRun(args, 1, "", error(message))
                self.assertFalse(os.path.exists(self.log_path) and self.written())
        in_script = self.path("nested.txt", "units station.txt\n")
        self.assertRun(["--dll", STAND_IN, "run", in_script], 1, "", error("第 1 行：units 只能作为命令使用"))
