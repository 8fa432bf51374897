"""The SocketCAN path of a Linux build on a machine without a usable CAN
interface (the host of the tests usually has no CAN in its kernel at all):
every way of failing to open the interface is one error line and status 1.
The tests against real interfaces run in the VM (tests/vm)."""

import re
import sys
import unittest

from cli_harness import USAGE, CliTestCase, config, error, run

LINUX_BUILD = sys.platform.startswith("linux") and config.program is not None and not config.program.lower().endswith(".exe")


@unittest.skipUnless(LINUX_BUILD, "the SocketCAN transport exists only in a Linux build")
class SocketCanOnTheHost(CliTestCase):
    def test_interface_errors(self):
        cases = [
            ("no such interface", "nosuch0", error("找不到 CAN 接口：nosuch0")),
            ("16-byte name", "abcdefghijklmnop", error("CAN 接口名须为 1～15 个字节")),
            ("empty name", "", error("CAN 接口名须为 1～15 个字节")),
        ]
        for name, interface, message in cases:
            with self.subTest(name):
                self.assertRun(["--interface", interface, "read"], 1, "", message)

    def test_default_and_non_can_interfaces_fail_with_one_error_line(self):
        # The text depends on the host: no can0, a can0 that cannot be opened or
        # is down, or one without a drive; lo is no CAN interface (ENODEV), or
        # the kernel has no CAN at all (EAFNOSUPPORT).
        can0 = (r"(找不到 CAN 接口：can0；请用 --interface 指定 CAN 接口，或用 --dry-run 预览报文，或用 --dll 指定 PCAN-Basic 库"
                r"|(无法打开 CAN 接口|CAN 发送失败|CAN 接收失败)：can0；系统错误码：\d+（[^（）\n]+）|等待回复超时，设备 ID：1)")
        cases = [
            ("default can0", [], "错误：" + can0 + "\n"),
            ("lo", ["--interface", "lo"], r"错误：无法打开 CAN 接口：lo；系统错误码：\d+（[^（）\n]+）\n"),
        ]
        for name, options, pattern in cases:
            with self.subTest(name):
                rc, out, err = run(options + ["--timeout", "0.05", "read"])
                self.assertEqual((rc, out), (1, b""))
                self.assertTrue(re.fullmatch(pattern, err.decode("utf-8")), err.decode("utf-8"))

    def test_commands_that_need_no_drive_never_open_the_interface(self):
        self.assertRun(["--interface", "nosuch0", "help"], 0, USAGE)
        self.assertRun(["--interface", "abcdefghijklmnop", "quit"], 0)


if __name__ == "__main__":
    unittest.main()
