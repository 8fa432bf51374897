"""The interactive menu and its number prompts, fed through standard input in dry-run mode."""

from cli_harness import (
    ASK_COUNT,
    ASK_CURRENT,
    ASK_INTERVAL,
    ASK_MM,
    ASK_PWM,
    ASK_RAW,
    ASK_SPEED,
    BAD_CHOICE,
    BYE,
    CANCELLED,
    CHOICE,
    MENU,
    PREVIEW,
    RETRY_INT,
    RETRY_REAL,
    UNKNOWN_COMMAND,
    WATCH_START,
    CliTestCase,
    error,
    menu_session,
    opening,
    tx,
)

P = CHOICE
READ = tx(1, 0xA0) + PREVIEW
PSC = "位置速度电流控制"
PS = "位置速度控制"


def moved(mm, raw, mode):
    return "目标已发送：%s mm（原始值=%d），模式：%s\n" % (mm, raw, mode)


def psc(position, speed=2000, current=800):
    return tx(1, 0xAA, position & 0xFF, position >> 8, speed & 0xFF, speed >> 8, current & 0xFF, current >> 8, 0)


def ps(position, speed=2000):
    return tx(1, 0xA1, position & 0xFF, position >> 8, speed & 0xFF, speed >> 8, 0, 0, 0)


class MenuText(CliTestCase):
    def test_menu_text_and_opening_lines(self):
        self.assertEqual(len(MENU.encode()), 475)
        self.assertEqual(MENU.count("\n"), 14)
        cases = [
            (["--dry-run"], opening(1) + MENU + P + BYE),
            (["--dry-run", "shell"], opening(1) + MENU + P + BYE),
            (["--id", "5", "--dry-run"], opening(5) + MENU + P + BYE),
            (["--dry-run", "--id", "0x7F", "shell"], opening(127) + MENU + P + BYE),
        ]
        self.check_table(cases, lambda args, out: self.assertRun(args, 0, stdout=out, stdin="0\n"))

    def test_opening_lines_word_for_word(self):
        self.assertEqual(
            opening(1),
            "QX-D7 微型伺服驱动器 | 设备 ID：1 | 行程：0～30 mm\n默认模式：位置速度电流控制\n当前为报文预览模式，未连接硬件。\n",
        )


# (standard input, standard output between the menu text and the closing
# line, standard error). Every session ends with status 0.
SESSIONS = [
    # ways to leave the menu
    ("0\n", P, ""),
    ("q\n", P, ""),
    ("quit\n", P, ""),
    ("exit\n", P, ""),
    ("  exit \t\n", P, ""),
    ("", P, ""),
    ("0\n3\n", P, ""),
    # empty and blank lines ask again and write nothing
    ("\n   \n\t\r\n0\n", P * 4, ""),
    # help words and shell show the menu text again
    ("h\nhelp\n菜单\nshell\n0\n", (P + MENU) * 4 + P, ""),
    ("H\n", P + P, error(UNKNOWN_COMMAND + "H")),
    # only lower-case q leaves the menu
    ("Q\n0\n", P + P, error(UNKNOWN_COMMAND + "Q")),
    # digit lines outside the table
    ("00\n11\n010\n0\n", P * 4, error(BAD_CHOICE) * 3),
    ("3\n 3 \n3\r\n", P + READ + P + READ + P + READ + P, ""),
    ("3 4\n", P + P, error(UNKNOWN_COMMAND + "3")),
    ("+3\n", P + P, error(UNKNOWN_COMMAND + "+3")),
    ("３\n", P + P, error(UNKNOWN_COMMAND + "３")),
    # a last line without a line feed is still taken
    ("3", P + READ + P, ""),
    ("10\n5", P + ASK_PWM + tx(1, 0xA6, 0x05, 0x00) + "恒 PWM 指令已发送：PWM=5，占空比=0.5%\n" + P, ""),
    # choice 1: millimetres, speed and current, mode psc
    ("1\n15\n\n\n", P + ASK_MM + ASK_SPEED + ASK_CURRENT + psc(2048) + moved("15.004", 2048, PSC) + P, ""),
    (
        "1\n7.5\n100\n0\n",
        P + ASK_MM + ASK_SPEED + ASK_CURRENT + psc(1024, 100, 0) + moved("7.502", 1024, PSC) + P,
        "",
    ),
    (
        "1\n\n30.001\n-1\nnan\ninf\n1,5\n30\n 65535 \n10000\n",
        P + ASK_MM + (RETRY_REAL + ASK_MM) * 6 + ASK_SPEED + ASK_CURRENT
        + psc(4095, 65535, 10000) + moved("30.000", 4095, PSC) + P,
        "",
    ),
    ("1\n0x1p4\n0\n0\n", P + ASK_MM + ASK_SPEED + ASK_CURRENT + psc(2184, 0, 0) + moved("16.000", 2184, PSC) + P, ""),
    ("1\r\n15\r\n\r\n\r\n", P + ASK_MM + ASK_SPEED + ASK_CURRENT + psc(2048) + moved("15.004", 2048, PSC) + P, ""),
    # choice 2: raw position; integer prompts refuse reals and accept hexadecimal
    ("2\n4095\n\n\n", P + ASK_RAW + ASK_SPEED + ASK_CURRENT + psc(4095) + moved("30.000", 4095, PSC) + P, ""),
    (
        "2\n4096\n-1\n1.5\nabc\n\n0x10\n65536\n2000.0\n65535\n10001\n  \n",
        P + ASK_RAW + (RETRY_INT + ASK_RAW) * 5 + ASK_SPEED + (RETRY_INT + ASK_SPEED) * 2 + ASK_CURRENT
        + RETRY_INT + ASK_CURRENT + psc(16, 65535, 800) + moved("0.117", 16, PSC) + P,
        "",
    ),
    ("2\n0\n0\n0\n", P + ASK_RAW + ASK_SPEED + ASK_CURRENT + psc(0, 0, 0) + moved("0.000", 0, PSC) + P, ""),
    # choices without prompts
    ("3\n", P + READ + P, ""),
    ("5\n", P + tx(1, 0xA6, 0x00, 0x00) + "PWM 归零指令已发送\n" + P, ""),
    ("6\n", P + tx(1, 0xA5) + "清故障指令已发送\n" + P, ""),
    ("7\n", P + "".join(tx(1, 0xE6, i) for i in range(5)) + PREVIEW + P, ""),
    ("8\n", P + tx(1, 0xF0) + PREVIEW + P, ""),
    # choice 4: two prompts, the start message, then the single preview frame
    ("4\n\n\n", P + ASK_COUNT + ASK_INTERVAL + WATCH_START + READ + P, ""),
    (
        "4\n0\n1000001\n1000000\n0.019\n3600.5\nx\n3600\n",
        P + ASK_COUNT + (RETRY_INT + ASK_COUNT) * 2 + ASK_INTERVAL + (RETRY_REAL + ASK_INTERVAL) * 3
        + WATCH_START + READ + P,
        "",
    ),
    ("4\n1\n0.02\n", P + ASK_COUNT + ASK_INTERVAL + WATCH_START + READ + P, ""),
    # choice 9: mode ps, current 0, no current prompt
    ("9\n15\n\n", P + ASK_MM + ASK_SPEED + ps(2048) + moved("15.004", 2048, PS) + P, ""),
    ("9\n0\n65535\n", P + ASK_MM + ASK_SPEED + ps(0, 65535) + moved("0.000", 0, PS) + P, ""),
    # choice 10: PWM without a default
    ("10\n-1000\n", P + ASK_PWM + tx(1, 0xA6, 0x18, 0xFC) + "恒 PWM 指令已发送：PWM=-1000，占空比=-100.0%\n" + P, ""),
    (
        "10\n\n1001\n-1001\n0.5\n1000\n",
        P + ASK_PWM + (RETRY_INT + ASK_PWM) * 4 + tx(1, 0xA6, 0xE8, 0x03) + "恒 PWM 指令已发送：PWM=1000，占空比=100.0%\n" + P,
        "",
    ),
    ("10\n0\n", P + ASK_PWM + tx(1, 0xA6, 0x00, 0x00) + "PWM 归零指令已发送\n" + P, ""),
    # q, Q or q among blanks cancels any prompt and sends nothing; quit is only a bad answer
    ("1\nq\n", P + ASK_MM + CANCELLED + P, ""),
    ("1\n15\nQ\n", P + ASK_MM + ASK_SPEED + CANCELLED + P, ""),
    ("2\n100\n\n q \n", P + ASK_RAW + ASK_SPEED + ASK_CURRENT + CANCELLED + P, ""),
    ("4\n\n\tq\n", P + ASK_COUNT + ASK_INTERVAL + CANCELLED + P, ""),
    ("9\n1\nq\n", P + ASK_MM + ASK_SPEED + CANCELLED + P, ""),
    ("10\nquit\nexit\nq\n3\n", P + ASK_PWM + (RETRY_INT + ASK_PWM) * 2 + CANCELLED + P + READ + P, ""),
    ("1\nquit\nqq\nq\n", P + ASK_MM + (RETRY_REAL + ASK_MM) * 2 + CANCELLED + P, ""),
    # end of input at a prompt ends the menu
    ("1\n", P + ASK_MM, ""),
    ("2\n100\n", P + ASK_RAW + ASK_SPEED, ""),
    ("4\n5\n", P + ASK_COUNT + ASK_INTERVAL, ""),
    ("10\n2000\n", P + ASK_PWM + RETRY_INT + ASK_PWM, ""),
    # script commands typed at the menu
    ("watch --count 3\n", P + READ + P, ""),
    ("move-mm 10 --mode ps\n", P + ps(1365) + moved("10.000", 1365, PS) + P, ""),
    (
        "  move-raw\t100   --speed 10 --current 0  \n",
        P + psc(100, 10, 0) + moved("0.733", 100, PSC) + P,
        "",
    ),
    ("pwm -1\n", P + tx(1, 0xA6, 0xFF, 0xFF) + "恒 PWM 指令已发送：PWM=-1，占空比=-0.1%\n" + P, ""),
    ("read\nsn\n", P + READ + P + "".join(tx(1, 0xE6, i) for i in range(5)) + PREVIEW + P, ""),
    # refused script commands: the error is shown and the menu goes on
    ("--id 5\n3\n", P + P + READ + P, error(UNKNOWN_COMMAND + "--id")),
    ("--dry-run\n", P + P, error(UNKNOWN_COMMAND + "--dry-run")),
    ("move-raw 100 --speed\n", P + P, error("缺少参数值：--speed")),
    ("move-raw 5000\n0\n", P + P, error("position 范围必须为 0..4095")),
    ("move-mm\n", P + P, error("请输入目标位置")),
    ("pwm 1001\n", P + P, error("PWM 范围必须为 -1000..1000")),
    ("watch --interval 0.019\n", P + P, error("查询间隔必须为 0.02～3600 秒")),
    ("read x\n", P + P, error("缺少参数值：x")),
    ("help me\nquit now\n", P + P + P, error("缺少参数值：me") + error("缺少参数值：now")),
    ("Read\n", P + P, error(UNKNOWN_COMMAND + "Read")),
    # every pass starts from the defaults again
    (
        "move-raw 100 --speed 10 --mode ps\n2\n100\n\n\n",
        P + ps(100, 10) + moved("0.733", 100, PS) + P + ASK_RAW + ASK_SPEED + ASK_CURRENT + psc(100)
        + moved("0.733", 100, PSC) + P,
        "",
    ),
]


class MenuSessions(CliTestCase):
    def test_sessions(self):
        self.check_table(
            SESSIONS,
            lambda stdin, body, err: self.assertRun(["--dry-run"], 0, stdout=menu_session(body), stderr=err, stdin=stdin),
        )

    def test_menu_uses_the_device_id_of_the_command_line(self):
        self.assertRun(
            ["--dry-run", "--id", "9", "shell"],
            0,
            stdout=menu_session(P + tx(9, 0xA5) + "清故障指令已发送\n" + P, device_id=9),
            stdin="6\n0\n",
        )
