"""Where the Windows program finds its adapter library: beside itself when no
--dll is given (the program's own path), and through --dll also in folders
with Chinese names. Runs only against the Windows program (an .exe)."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from cli_harness import CliTestCase, config

from stand_in import STAND_IN, closed_and_unloaded
from test_sim import AT_REST

WINDOWS = config.program is not None and config.program.lower().endswith(".exe")


@unittest.skipUnless(WINDOWS and STAND_IN, "only for the Windows program with the stand-in PCANBasic.dll")
class WindowsLibraryLocation(CliTestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.directory.name, "calls.log")
        os.environ["QXD7_SIM"] = "log=" + self.log_path

    def tearDown(self):
        os.environ.pop("QXD7_SIM", None)
        self.directory.cleanup()

    def run_program(self, program, args):
        result = subprocess.run(config.launcher + [program] + args, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=config.timeout)
        return result.returncode, result.stdout, result.stderr

    def test_library_beside_the_program_in_a_chinese_folder(self):
        folder = os.path.join(self.directory.name, "测试 程序")
        os.makedirs(folder)
        program = shutil.copy(config.program, os.path.join(folder, "qxd7_demo.exe"))
        shutil.copy(STAND_IN, os.path.join(folder, "PCANBasic.dll"))
        self.assertOutcome(self.run_program(program, ["read"]), 0, AT_REST)
        with open(self.log_path, encoding="utf-8") as log:
            self.assertTrue(closed_and_unloaded(log.read()))

    def test_dll_named_in_a_chinese_folder(self):
        folder = os.path.join(self.directory.name, "驱动库")
        os.makedirs(folder)
        library = shutil.copy(STAND_IN, os.path.join(folder, "适配器.dll"))
        self.assertOutcome(self.run_program(config.program, ["--dll", library, "read"]), 0, AT_REST)

    def test_no_library_beside_the_program(self):
        folder = os.path.join(self.directory.name, "空")
        os.makedirs(folder)
        program = shutil.copy(config.program, os.path.join(folder, "qxd7_demo.exe"))
        rc, out, err = self.run_program(program, ["read"])
        self.assertEqual((rc, out), (1, b""))
        # Where it looked, as Windows names the folder (under Wine a drive letter
        # stands for the host's root); the system's own text is in the system's language.
        self.assertRegex(err.decode("utf-8"), "^" + re.escape("错误：无法加载与程序位数一致的 PCANBasic.dll；Windows 错误码：126")
                         + "（[^（）\n]+）" + re.escape("；查找位置：程序所在文件夹中的 ") + r"[A-Z]:\\.*\\空\\PCANBasic\.dll"
                         + re.escape("；请用 --dll 指定 PCAN-Basic 库\n") + "$")


if __name__ == "__main__":
    unittest.main()
