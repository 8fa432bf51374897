"""Script commands on the command line: their refusals and their dry-run previews."""

from cli_harness import PREVIEW, UNKNOWN_COMMAND, CliTestCase, error, tx

MM_RANGE = "位移必须在 0～30 mm 范围内"
MODE = "控制模式必须为 psc（位置速度电流）或 ps（位置速度）"
INTERVAL_RANGE = "查询间隔必须为 0.02～3600 秒"
POSITION_RANGE = "position 范围必须为 0..4095"
SPEED_RANGE = "speed 范围必须为 0..65535"
CURRENT_RANGE = "current 范围必须为 0..10000"
PWM_RANGE = "PWM 范围必须为 -1000..1000"
COUNT_RANGE = "count 范围必须为 1..1000000"

# Refused command words, each with the one message the program writes. The
# words run in dry-run mode, so nothing but the refusal can reach the output.
REFUSED = [
    # command words are whole and case-sensitive
    (["Read"], UNKNOWN_COMMAND + "Read"),
    (["MOVE-MM", "10"], UNKNOWN_COMMAND + "MOVE-MM"),
    (["move"], UNKNOWN_COMMAND + "move"),
    # the number of a move or pwm is required and is always the next word
    (["move-mm"], "请输入目标位置"),
    (["move-raw"], "请输入目标位置"),
    (["pwm"], "请输入 PWM（-1000～1000）"),
    (["move-raw", "--speed", "100"], "无效整数：--speed"),
    (["pwm", "--speed", "1"], "无效整数：--speed"),
    # millimetres: range and parsing, tested before the options are read
    (["move-mm", "30.001"], MM_RANGE),
    (["move-mm", "-1"], MM_RANGE),
    (["move-mm", "40", "--speed", "x"], MM_RANGE),
    (["move-mm", "inf"], "无效数值：inf"),
    (["move-mm", "nan"], "无效数值：nan"),
    (["move-mm", "1,5"], "无效数值：1,5"),
    (["move-mm", "12abc"], "无效数值：12abc"),
    (["move-mm", "1e999"], "无效数值：1e999"),
    # raw positions: parsed at once, range-tested after the options
    (["move-raw", "4096"], POSITION_RANGE),
    (["move-raw", "-1"], POSITION_RANGE),
    (["move-raw", "1.5"], "无效整数：1.5"),
    (["move-raw", "1e3"], "无效整数：1e3"),
    (["move-raw", "5000", "--speed", "x"], "无效整数：x"),
    # options come in pairs after the number
    (["move-raw", "100", "--speed"], "缺少参数值：--speed"),
    (["move-mm", "10", "--mode"], "缺少参数值：--mode"),
    (["move-raw", "100", "--count", "5"], "未知参数：--count"),
    (["move-raw", "100", "100"], "缺少参数值：100"),
    (["move-raw", "100", "--speed", "10", "--Speed", "20"], "未知参数：--Speed"),
    # range tests after the options, in the order position, speed, current, mode
    (["move-raw", "100", "--speed", "65536"], SPEED_RANGE),
    (["move-raw", "100", "--speed", "-1"], SPEED_RANGE),
    (["move-raw", "100", "--current", "10001"], CURRENT_RANGE),
    (["move-raw", "100", "--current", "10001", "--mode", "ps"], CURRENT_RANGE),
    (["move-raw", "100", "--mode", "PS"], MODE),
    (["move-mm", "10", "--mode", "psc "], MODE),
    (["move-raw", "5000", "--speed", "70000", "--current", "20000", "--mode", "x"], POSITION_RANGE),
    (["move-raw", "100", "--current", "20000", "--speed", "70000", "--mode", "x"], SPEED_RANGE),
    (["move-raw", "100", "--current", "20000", "--mode", "x"], CURRENT_RANGE),
    # pwm
    (["pwm", "1001"], PWM_RANGE),
    (["pwm", "-1001"], PWM_RANGE),
    (["pwm", "5", "--speed", "1"], "未知参数：--speed"),
    (["pwm", "0.5"], "无效整数：0.5"),
    (["pwm", "2147483648"], "无效整数：2147483648"),
    (["pwm", "99999999999999999999"], "无效整数：99999999999999999999"),
    (["pwm", "-2147483648"], PWM_RANGE),
    (["pwm", "0x"], "无效整数：0x"),
    (["pwm", " 0x10"], "无效整数： 0x10"),
    (["pwm", "-"], "无效整数：-"),
    (["pwm", "12abc"], "无效整数：12abc"),
    (["move-mm", "0x"], "无效数值：0x"),
    (["move-mm", "15 "], "无效数值：15 "),
    (["move-mm", ""], "无效数值："),
    # watch
    (["watch", "--count", "0"], COUNT_RANGE),
    (["watch", "--count", "1000001"], COUNT_RANGE),
    (["watch", "--count", "0", "--interval", "0"], COUNT_RANGE),
    (["watch", "--interval", "0.019"], INTERVAL_RANGE),
    (["watch", "--interval", "3600.5"], INTERVAL_RANGE),
    (["watch", "--interval", "x"], "无效数值：x"),
    (["watch", "--count", "2.0"], "无效整数：2.0"),
    (["watch", "--count"], "缺少参数值：--count"),
    (["watch", "--speed", "1"], "未知参数：--speed"),
    (["watch", "20"], "缺少参数值：20"),
    # the words without numbers take no options at all
    (["read", "extra"], "缺少参数值：extra"),
    (["read", "a", "b"], "未知参数：a"),
    (["read", "--count", "3"], "未知参数：--count"),
    (["help", "x"], "缺少参数值：x"),
    (["shell", "a", "b"], "未知参数：a"),
    (["sn", "--interval", "1"], "未知参数：--interval"),
    (["version", "2"], "缺少参数值：2"),
    (["pwm-zero", "0"], "缺少参数值：0"),
    (["clear", "--all", "yes"], "未知参数：--all"),
]


def moved(mm, raw, mode):
    """The result line of a move: millimetres as printed, raw position, mode name."""
    return "目标已发送：%s mm（原始值=%d），模式：%s\n" % (mm, raw, mode)


PSC = "位置速度电流控制"
PS = "位置速度控制"

# Commands that pass, each with its preview frames and result lines.
PREVIEWS = [
    (["move-mm", "15"], tx(1, 0xAA, 0x00, 0x08, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("15.004", 2048, PSC)),
    (["move-mm", "0"], tx(1, 0xAA, 0x00, 0x00, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("0.000", 0, PSC)),
    (["move-mm", "-0"], tx(1, 0xAA, 0x00, 0x00, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("0.000", 0, PSC)),
    (["move-mm", "30"], tx(1, 0xAA, 0xFF, 0x0F, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("30.000", 4095, PSC)),
    (["move-mm", "7.5"], tx(1, 0xAA, 0x00, 0x04, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("7.502", 1024, PSC)),
    (["move-mm", ".5"], tx(1, 0xAA, 0x44, 0x00, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("0.498", 68, PSC)),
    (["move-mm", "5."], tx(1, 0xAA, 0xAB, 0x02, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("5.004", 683, PSC)),
    (["move-mm", " 1e1"], tx(1, 0xAA, 0x55, 0x05, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("10.000", 1365, PSC)),
    (["move-mm", "0x1p4"], tx(1, 0xAA, 0x88, 0x08, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("16.000", 2184, PSC)),
    (
        ["move-mm", "10", "--mode", "ps"],
        tx(1, 0xA1, 0x55, 0x05, 0xD0, 0x07, 0x00, 0x00, 0x00) + moved("10.000", 1365, PS),
    ),
    (["move-raw", "0"], tx(1, 0xAA, 0x00, 0x00, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("0.000", 0, PSC)),
    (["move-raw", "0x100"], tx(1, 0xAA, 0x00, 0x01, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("1.875", 256, PSC)),
    (["move-raw", "010"], tx(1, 0xAA, 0x0A, 0x00, 0xD0, 0x07, 0x20, 0x03, 0x00) + moved("0.073", 10, PSC)),
    (
        ["move-raw", "4095", "--mode", "ps"],
        tx(1, 0xA1, 0xFF, 0x0F, 0xD0, 0x07, 0x00, 0x00, 0x00) + moved("30.000", 4095, PS),
    ),
    (
        ["move-raw", "2048", "--speed", "65535", "--current", "10000"],
        tx(1, 0xAA, 0x00, 0x08, 0xFF, 0xFF, 0x10, 0x27, 0x00) + moved("15.004", 2048, PSC),
    ),
    (
        ["move-raw", "100", "--speed", "0", "--current", "0", "--mode", "psc"],
        tx(1, 0xAA, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00) + moved("0.733", 100, PSC),
    ),
    (
        ["move-raw", "100", "--speed", "10", "--speed", "20"],
        tx(1, 0xAA, 0x64, 0x00, 0x14, 0x00, 0x20, 0x03, 0x00) + moved("0.733", 100, PSC),
    ),
    # in mode ps the current is range-tested but not sent
    (
        ["move-raw", "100", "--current", "10000", "--mode", "ps"],
        tx(1, 0xA1, 0x64, 0x00, 0xD0, 0x07, 0x00, 0x00, 0x00) + moved("0.733", 100, PS),
    ),
    (["pwm", "500"], tx(1, 0xA6, 0xF4, 0x01) + "恒 PWM 指令已发送：PWM=500，占空比=50.0%\n"),
    (["pwm", "-1"], tx(1, 0xA6, 0xFF, 0xFF) + "恒 PWM 指令已发送：PWM=-1，占空比=-0.1%\n"),
    (["pwm", "1000"], tx(1, 0xA6, 0xE8, 0x03) + "恒 PWM 指令已发送：PWM=1000，占空比=100.0%\n"),
    (["pwm", "-1000"], tx(1, 0xA6, 0x18, 0xFC) + "恒 PWM 指令已发送：PWM=-1000，占空比=-100.0%\n"),
    (["pwm", "0x10"], tx(1, 0xA6, 0x10, 0x00) + "恒 PWM 指令已发送：PWM=16，占空比=1.6%\n"),
    (["pwm", "-0x10"], tx(1, 0xA6, 0xF0, 0xFF) + "恒 PWM 指令已发送：PWM=-16，占空比=-1.6%\n"),
    (["pwm", "+7"], tx(1, 0xA6, 0x07, 0x00) + "恒 PWM 指令已发送：PWM=7，占空比=0.7%\n"),
    (["pwm", " 16"], tx(1, 0xA6, 0x10, 0x00) + "恒 PWM 指令已发送：PWM=16，占空比=1.6%\n"),
    (["pwm", "0"], tx(1, 0xA6, 0x00, 0x00) + "PWM 归零指令已发送\n"),
    (["pwm-zero"], tx(1, 0xA6, 0x00, 0x00) + "PWM 归零指令已发送\n"),
    (["clear"], tx(1, 0xA5) + "清故障指令已发送\n"),
    (["read"], tx(1, 0xA0) + PREVIEW),
    # watch previews one status request whatever its count
    (["watch"], tx(1, 0xA0) + PREVIEW),
    (["watch", "--count", "3", "--interval", "0.02"], tx(1, 0xA0) + PREVIEW),
    (["watch", "--count", "1000000", "--interval", "3600"], tx(1, 0xA0) + PREVIEW),
    (["watch", "--count", "1", "--count", "5"], tx(1, 0xA0) + PREVIEW),
    (["sn"], "".join(tx(1, 0xE6, i) for i in range(5)) + PREVIEW),
    (["version"], tx(1, 0xF0) + PREVIEW),
]


class ScriptCommands(CliTestCase):
    def test_refused_commands_write_one_error_line(self):
        self.check_table(
            REFUSED, lambda words, message: self.assertRun(["--dry-run"] + words, 1, stderr=error(message))
        )

    def test_refused_commands_are_refused_before_any_transport(self):
        # Without --dry-run a bad command gets its own message, not the adapter's.
        cases = [(["Read"], UNKNOWN_COMMAND + "Read"), (["move-mm", "31"], MM_RANGE), (["read", "x"], "缺少参数值：x")]
        self.check_table(cases, lambda words, message: self.assertRun(words, 1, stderr=error(message)))

    def test_dry_run_previews(self):
        self.check_table(PREVIEWS, lambda words, out: self.assertRun(["--dry-run"] + words, 0, stdout=out))

    def test_preview_frames_carry_the_device_id(self):
        cases = [
            (["--id", "0x7F", "move-mm", "15"], tx(0x7F, 0xAA, 0x00, 0x08, 0xD0, 0x07, 0x20, 0x03, 0x00)
             + moved("15.004", 2048, PSC)),
            (["--id", "5", "pwm", "-1"], tx(5, 0xA6, 0xFF, 0xFF) + "恒 PWM 指令已发送：PWM=-1，占空比=-0.1%\n"),
            (["--id", "0x10", "clear"], tx(16, 0xA5) + "清故障指令已发送\n"),
            (["--id", "127", "sn"], "".join(tx(127, 0xE6, i) for i in range(5)) + PREVIEW),
            (["--id", "2", "version"], tx(2, 0xF0) + PREVIEW),
        ]
        self.check_table(cases, lambda args, out: self.assertRun(["--dry-run"] + args, 0, stdout=out))
