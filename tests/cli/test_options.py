"""Connection options, --help and the commands that need no drive."""

import os
import re

from cli_harness import PREVIEW, UNKNOWN_COMMAND, USAGE, USAGE_BASE, CliTestCase, error, run, tx

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

TIMEOUT_RANGE = "超时时间必须为 0.001～3600 秒"
ID_RANGE = "ID 范围必须为 1..127"


class OptionErrors(CliTestCase):
    def test_each_refused_option_line_gives_one_error_line_and_status_1(self):
        cases = [
            # a value-taking word as the last word, known or not
            (["--id"], "缺少参数值：--id"),
            (["--dry-run", "--timeout"], "缺少参数值：--timeout"),
            (["--channel"], "缺少参数值：--channel"),
            (["--bitrate"], "缺少参数值：--bitrate"),
            (["--interface"], "缺少参数值：--interface"),
            (["--dll"], "缺少参数值：--dll"),
            (["--bogus"], "缺少参数值：--bogus"),
            (["--"], "缺少参数值：--"),
            (["--id", "5", "--speed"], "缺少参数值：--speed"),
            # unrecognised option followed by another word; names are case-sensitive
            (["--bogus", "1"], "未知参数：--bogus"),
            (["--", "read"], "未知参数：--"),
            (["--ID", "5"], "未知参数：--ID"),
            (["--dry-run", "--speed", "100", "read"], "未知参数：--speed"),
            # the value is taken unchanged even when it starts with "--"
            (["--bogus", "--help"], "未知参数：--bogus"),
            (["--id", "--dry-run", "read"], "无效整数：--dry-run"),
            # --timeout is tested in seconds as soon as it is read
            (["--timeout", "0.0009"], TIMEOUT_RANGE),
            (["--timeout", "3600.5"], TIMEOUT_RANGE),
            (["--timeout", "0"], TIMEOUT_RANGE),
            (["--timeout", "-1"], TIMEOUT_RANGE),
            (["--timeout", "0", "--id", "0"], TIMEOUT_RANGE),
            # numbers that do not parse, whole word only
            (["--id", "abc"], "无效整数：abc"),
            (["--id", ""], "无效整数："),
            (["--id", "1.0"], "无效整数：1.0"),
            (["--id", "5 "], "无效整数：5 "),
            (["--id", "0x"], "无效整数：0x"),
            (["--id", "2147483648"], "无效整数：2147483648"),
            (["--channel", "0x51h"], "无效整数：0x51h"),
            (["--dry-run", "--channel", "x", "read"], "无效整数：x"),
            (["--bitrate", "1e6"], "无效整数：1e6"),
            (["--dry-run", "--bitrate", "fast", "read"], "无效整数：fast"),
            (["--timeout", "abc"], "无效数值：abc"),
            (["--timeout", "1s"], "无效数值：1s"),
            (["--timeout", "inf"], "无效数值：inf"),
            (["--timeout", "nan"], "无效数值：nan"),
            (["--timeout", ""], "无效数值："),
            # the device ID is tested after the options, before the command words
            (["--id", "0"], ID_RANGE),
            (["--id", "128"], ID_RANGE),
            (["--id", "-1"], ID_RANGE),
            (["--dry-run", "--id", "0", "read"], ID_RANGE),
            (["--id", "0", "bogus"], ID_RANGE),
            (["--id", "128", "help"], ID_RANGE),
            (["--id", "0", "quit"], ID_RANGE),
            (["--id", "0x80", "--dry-run"], ID_RANGE),
            # a word with a single hyphen, or an empty word, is the command word
            (["-h"], UNKNOWN_COMMAND + "-h"),
            (["--dry-run", "-id", "5"], UNKNOWN_COMMAND + "-id"),
            ([""], UNKNOWN_COMMAND),
        ]
        self.check_table(cases, lambda args, message: self.assertRun(args, 1, stderr=error(message)))


def project_version():
    """The VERSION of the project() call in the top-level CMakeLists.txt."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*qxd7_demo\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class HelpAndQuit(CliTestCase):
    def test_usage_text_begins_with_exactly_its_sixteen_original_lines(self):
        self.assertEqual(USAGE_BASE.count("\n"), 16)
        self.assertTrue(USAGE_BASE.endswith("\n"))
        rc, out, err = run(["help"])
        self.assertEqual((rc, err), (0, b""))
        self.assertBytes(out[:len(USAGE_BASE.encode())], USAGE_BASE, "the first 16 lines")
        added = out[len(USAGE_BASE.encode()):].decode().splitlines()
        self.assertTrue(added, "the later commands have lines of their own")
        for word in ("scan", "--wait", "--tolerance", "sleep", "run", "--version", "130"):
            self.assertTrue(any(word in line for line in added), word)

    def test_version_option_prints_the_project_version_and_touches_nothing(self):
        version = "qxd7_demo %s\n" % project_version()
        cases = [
            ["--version"],
            ["--version", "--bogus", "junk"],
            ["--id", "0", "--version"],
            ["--dry-run", "--version", "read"],
            # no adapter is loaded
            ["--dll", "/nonexistent/PCANBasic.dll", "--interface", "qxd7-absent", "--version", "read"],
        ]
        self.check_table([(args,) for args in cases], lambda args: self.assertRun(args, 0, stdout=version))
        self.assertRun(["--timeout", "0", "--version"], 1, stderr=error(TIMEOUT_RANGE))
        self.assertRun(["--help", "--version"], 0, stdout=USAGE)
        self.assertRun(["--version", "--help"], 0, stdout=version)

    def test_help_option_and_help_command_write_the_usage_text(self):
        cases = [
            ["--help"],
            ["--help", "--bogus", "junk"],
            ["--help", "--id"],
            ["--id", "0", "--help"],
            ["--dry-run", "--bitrate", "5", "--help", "move-mm", "99"],
            ["help"],
            ["--dry-run", "help"],
            ["--id", "127", "--timeout", "3600", "help"],
        ]
        self.check_table([(args,) for args in cases], lambda args: self.assertRun(args, 0, stdout=USAGE))

    def test_option_that_fails_by_itself_before_help_fails_first(self):
        self.assertRun(["--timeout", "0", "--help"], 1, stderr=error(TIMEOUT_RANGE))
        self.assertRun(["--id", "abc", "--help"], 1, stderr=error("无效整数：abc"))

    def test_quit_and_exit_end_silently_without_touching_the_adapter(self):
        cases = [["quit"], ["exit"], ["--channel", "0", "--bitrate", "5", "--dll", "none", "exit"]]
        self.check_table([(args,) for args in cases], lambda args: self.assertRun(args, 0))

    def test_words_after_quit_are_still_checked(self):
        self.assertRun(["quit", "now"], 1, stderr=error("缺少参数值：now"))
        self.assertRun(["help", "me", "now"], 1, stderr=error("未知参数：me"))


class AcceptedOptions(CliTestCase):
    """Option lines that pass; the dry-run preview of a status read shows the device ID."""

    def test_accepted_option_lines(self):
        read = tx(1, 0xA0) + PREVIEW
        cases = [
            (["--dry-run", "--timeout", "0.001", "read"], read),
            (["--dry-run", "--timeout", "0.0025", "read"], read),
            (["--dry-run", "--timeout", "3600", "read"], read),
            (["--timeout", "1e-3", "--dry-run", "read"], read),
            # no PCAN setting is examined in dry-run mode
            (["--dry-run", "--bitrate", "5", "read"], read),
            (["--bitrate", "5", "--channel", "-1", "--dll", "no/such.dll", "--dry-run", "read"], read),
            (["--dry-run", "--interface", "vcan9", "read"], read),
            # a path that looks like an option is still the value of --dll
            (["--dll", "--id", "--dry-run", "read"], read),
            (["--dry-run", "--dll", "--help", "exit"], ""),
            (["--dry-run", "--id", "5", "--id", "7", "read"], tx(7, 0xA0) + PREVIEW),
            (["--dry-run", "--id", "0x7F", "read"], tx(0x7F, 0xA0) + PREVIEW),
            (["--dry-run", "--id", "127", "read"], tx(0x7F, 0xA0) + PREVIEW),
            (["--dry-run", "--id", " 5", "read"], tx(5, 0xA0) + PREVIEW),
            (["--dry-run", "--id", "+0X0a", "read"], tx(10, 0xA0) + PREVIEW),
            (["--dry-run", "--id", "010", "read"], tx(10, 0xA0) + PREVIEW),
            (["--id", "0", "--id", "1", "--dry-run", "read"], read),
            # option reading ends at the command; later "--" words belong to it
            (
                ["--dry-run", "move-mm", "10", "--speed", "100"],
                tx(1, 0xAA, 0x55, 0x05, 0x64, 0x00, 0x20, 0x03, 0x00)
                + "目标已发送：10.000 mm（原始值=1365），模式：位置速度电流控制\n",
            ),
        ]
        self.check_table(cases, lambda args, out: self.assertRun(args, 0, stdout=out))

    def test_without_dry_run_an_unreachable_adapter_fails_with_one_error_line(self):
        # The wording belongs to the adapter transport; the shape is the entry's.
        # A library that does not exist makes the adapter unreachable everywhere.
        unreachable = ["--dll", "/nonexistent/PCANBasic.dll", "--interface", "qxd7-absent"]
        for command in (["read"], ["clear"], []):
            with self.subTest(command):
                rc, out, err = run(unreachable + command)
                self.assertEqual((rc, out), (1, b""))
                self.assertTrue(err.startswith("错误：".encode()), err)
                self.assertTrue(err.endswith(b"\n") and err.count(b"\n") == 1, err)
