"""expect in scripts: the checks against the simulated drive of the stand-in
PCAN-Basic library (its call log shows what reached the adapter), the
refusals of the pre-check, which send nothing, and the refusals outside a
script."""

import os

from cli_harness import CHOICE, CliTestCase, error, menu_session, run, tx
from stand_in import STAND_IN, StandInCase

AT_REST = "位移=15.004 mm（原始值=2048） 速度=0.000 行程/s 电流=0 mA 状态码=0x00\n"
SN = "QXD7-2026-000123"
VERSION = "QX-D7 FW 2.3.1 HW B 2026-06-18"
# Lines 1 to 3 of every checked script: a status, the serial number and the version.
MEASURED = "read\nsn\nversion\n"
MEASURED_OUT = "[1] read\n" + AT_REST + "[2] sn\n设备 SN：" + SN + "\n[3] version\n设备版本：" + VERSION + "\n"
CLEAR = "write 001 1 A5"
FORMS = "expect 的写法：expect 名称 下限 上限、expect 名称 = 值 或 expect 名称 ~ 模式"
ONLY_IN_SCRIPTS = "expect 只能用在脚本中"


class ExpectAgainstTheSimulatedDrive(StandInCase):
    def script(self, text):
        path = os.path.join(self.directory.name, "checks.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_each_form_passes_and_fails_where_it_should(self):
        cases = [
            # a range: both ends included, as printed
            ("expect position_raw 2048 2048", True, "position_raw = 2048（范围 2048～2048）"),
            ("expect position_raw 2049 4095", False, "position_raw = 2048（范围 2049～4095）"),
            ("expect position_raw 0 2047", False, "position_raw = 2048（范围 0～2047）"),
            ("expect position_mm 15.004 15.004", True, "position_mm = 15.004（范围 15.004～15.004）"),
            ("expect position_mm 15.0041 30", False, "position_mm = 15.004（范围 15.0041～30）"),
            ("expect position_mm 1.5e1 +15.01", True, "position_mm = 15.004（范围 1.5e1～+15.01）"),
            # an open end
            ("expect current_ma - 0", True, "current_ma = 0（范围 -～0）"),
            ("expect current_ma - -1", False, "current_ma = 0（范围 -～-1）"),
            ("expect speed 0 -", True, "speed = 0.000（范围 0～-）"),
            ("expect speed 0.001 -", False, "speed = 0.000（范围 0.001～-）"),
            # numbers by value
            ("expect status = 0", True, "status = 0x00（应为 0）"),
            ("expect status = 0x00", True, "status = 0x00（应为 0x00）"),
            ("expect status = 0.0", True, "status = 0x00（应为 0.0）"),
            ("expect status = 0x12", False, "status = 0x00（应为 0x12）"),
            ("expect speed = -0", True, "speed = 0.000（应为 -0）"),
            ("expect position_raw = 0x800", True, "position_raw = 2048（应为 0x800）"),
            ("expect position_mm = 15.0036", False, "position_mm = 15.004（应为 15.0036）"),
            # a text, exactly; a quoted value
            ("expect sn = " + SN, True, "sn = %s（应为 %s）" % (SN, SN)),
            ("expect sn = " + SN.lower(), False, "sn = %s（应为 %s）" % (SN, SN.lower())),
            ('expect version = "%s"' % VERSION, True, "version = %s（应为 %s）" % (VERSION, VERSION)),
            ('expect version = "QX-D7 FW 2.3.1"', False, "version = %s（应为 QX-D7 FW 2.3.1）" % VERSION),
            ('expect sn = ""', False, "sn = %s（应为 ）" % SN),
            # a glob: * any run, ? one character
            ('expect version ~ "QX-D7 FW 2.3.*"', True, "version = %s（应匹配 QX-D7 FW 2.3.*）" % VERSION),
            ('expect version ~ "QX-D7 FW 2.4.*"', False, "version = %s（应匹配 QX-D7 FW 2.4.*）" % VERSION),
            ("expect sn ~ QXD7-????-*", True, "sn = %s（应匹配 QXD7-????-*）" % SN),
            ("expect sn ~ QXD7-???-*", False, "sn = %s（应匹配 QXD7-???-*）" % SN),
            ("expect sn ~ *123", True, "sn = %s（应匹配 *123）" % SN),
            ("expect sn ~ *12", False, "sn = %s（应匹配 *12）" % SN),
            ("expect status ~ 0x0?", True, "status = 0x00（应匹配 0x0?）"),
        ]

        def run_case(line, passes, shown):
            self.simulate()
            path = self.script(MEASURED + line + "\nclear\n")
            outcome = run(["--dll", STAND_IN, "run", path])
            head = MEASURED_OUT + "[4] " + line + "\n"
            if passes:
                self.assertOutcome(outcome, 0, head + "检查通过：" + shown + "\n[5] clear\n清故障指令已发送\n")
                self.assertEqual(self.written()[-1], CLEAR)
            else:
                self.assertOutcome(outcome, 1, head, error("第 4 行：检查未通过：" + shown))
                self.assertNotIn(CLEAR, self.written(), "nothing after a failed check is sent")

        for case in cases:
            with self.subTest(case[0]):
                run_case(*case)

    def test_a_check_takes_the_nearest_line_that_measures_its_name(self):
        self.simulate()
        # The waited move measures position_raw again; the read before it no longer counts.
        text = "read\nmove-mm 10 --wait 5 --settle 0\nexpect position_raw 1360 1370\nexpect position_mm 9.9 10.1\n"
        rc, out, err = run(["--dll", STAND_IN, "run", "-"], text)
        self.assertEqual((rc, err), (0, b""), out)
        lines = out.decode().splitlines()
        self.assertEqual(lines[-4:-2], ["[3] expect position_raw 1360 1370", "检查通过：position_raw = 1365（范围 1360～1370）"])
        self.assertEqual(lines[-1], "检查通过：position_mm = 10.000（范围 9.9～10.1）")

    def test_the_pre_check_refuses_the_script_before_anything_is_sent(self):
        cases = [
            ("expect foo 1 2", "未知的测量项：foo"),
            ("expect Status = 0", "未知的测量项：Status"),
            ("expect arrival_s - 5", "前面没有测量 arrival_s 的命令"),  # only a move with --wait measures it
            ("expect status", FORMS),
            ("expect status 1", FORMS),
            ("expect status 1 2 3", FORMS),
            ("expect status =", FORMS),
            ("expect", FORMS),
            ("expect status 2 1", "下限 2 大于上限 1"),
            ("expect status x 1", "下限不是数值：x"),
            ("expect status 1 0x", "上限不是数值：0x"),
            ("expect status 0 inf", "上限不是数值：inf"),
            ("expect sn 1 2", "sn 是文本，请用 = 或 ~ 检查"),
            ("expect status = ok", "status 是数值，期望值不是数值：ok"),
            ("expect version = QX-D7 FW", "含空格的值请用双引号括起来：QX-D7 FW"),
            ('expect version ~ "QX-D7 FW', '缺少结尾的双引号："QX-D7 FW'),
            ('expect version = "QX-D7" FW', '双引号之后不能再有内容："QX-D7" FW'),
            ('sleep "1"', '无效数值："1"'),  # quotes are read in expect values only
        ]

        def run_case(line, message):
            self.simulate()
            path = self.script(MEASURED.replace("read\n", "move-mm 10\n") + line + "\nclear\n")
            self.assertOutcome(run(["--dll", STAND_IN, "run", path]), 1, "", error("第 4 行：" + message))
            self.assertFalse(os.path.exists(self.log_path), "the adapter was not even loaded")

        self.check_table(cases, run_case)

    def test_a_name_that_no_earlier_line_measures(self):
        self.simulate()
        path = self.script("expect status = 0\nread\n")
        self.assertOutcome(run(["--dll", STAND_IN, "run", path]), 1, "", error("第 1 行：前面没有测量 status 的命令"))
        # At the menu prompt the adapter is open: the call log shows that nothing was written.
        self.assertOutcome(run(["--dll", STAND_IN], "run %s\n0\n" % path), 0,
                           menu_session(CHOICE + CHOICE, dry_run=False), error("第 1 行：前面没有测量 status 的命令"))
        self.assertEqual(self.written(), [])


class ExpectOutsideScripts(CliTestCase):
    def test_refused_as_a_command_and_at_the_menu_prompt(self):
        self.assertRun(["--dry-run", "expect", "status", "=", "0"], 1, "", error(ONLY_IN_SCRIPTS))
        self.assertRun(["--dry-run"], 0, menu_session(CHOICE + CHOICE), error(ONLY_IN_SCRIPTS),
                       stdin="expect status = 0\n0\n")

    def test_a_dry_run_checks_nothing(self):
        self.assertRun(["--dry-run", "run", "-"], 0,
                       "[1] read\n" + tx(1, 0xA0) + "报文预览：未连接硬件，无实际回读\n"
                       "[2] expect status = 0\n报文预览：无测量值，未检查 status\n[3] clear\n" + tx(1, 0xA5) +
                       "清故障指令已发送\n",
                       stdin="read\nexpect status = 0\nclear\n")
