"""Shared helpers for the black-box tests of qxd7_demo.

A test module imports this one, derives its cases from `CliTestCase` and runs
the program with `run(args, stdin)` or, for a conversation on standard input
and output, with `Session`. The runner (run_cli_tests.py) fills `config`
before any test runs.

Every expected text is written here as `str` and compared as its UTF-8 bytes,
so that the same tables hold for every build of the program.
"""

import functools
import os
import shlex
import signal
import subprocess
import threading
import time
import unittest


class Config:
    """How to start the program under test."""

    def __init__(self):
        self.program = None  # path of the qxd7_demo binary
        self.launcher = []  # words put before the program, e.g. ["wine"]
        self.signals = True  # whether Ctrl+C cases can run on this platform
        self.prompt_interrupts = True  # whether Ctrl+C can end a read of standard input there
        self.timeout = 30.0  # seconds one run may take before it counts as hung

    def command(self, args):
        if not self.program:
            raise RuntimeError("the program under test is not set; start the tests with run_cli_tests.py --program PATH")
        return self.launcher + [self.program] + list(args)


config = Config()


def configure(program, launcher="", signals=True, timeout=None, prompt_interrupts=True):
    config.program = os.path.abspath(program)
    config.launcher = shlex.split(launcher) if launcher else []
    config.signals = signals
    config.prompt_interrupts = prompt_interrupts
    if timeout is not None:
        config.timeout = timeout


def as_bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else bytes(data)


def run(args, stdin=b"", timeout=None):
    """Runs the program once with `args` and all of `stdin`; returns (rc, stdout, stderr) as bytes."""
    result = subprocess.run(
        config.command(args),
        input=as_bytes(stdin),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=timeout or config.timeout,
    )
    return result.returncode, result.stdout, result.stderr


# ---------------------------------------------------------------------------
# Texts of the program

# The usage text as it always began, line for line; the lines of later
# commands follow it.
USAGE_BASE = (
    "QX-D7 微型伺服驱动器：经典 CAN，单轴，默认 ID=1，0～4095 对应 0～30 mm\n"
    "qxd7_demo [连接参数] [命令]；不带命令时进入中文数字菜单。\n"
    "  --id 1 --timeout 1 --dry-run\n"
    "  Windows：--channel 0x51 --bitrate 1000000 [--dll 路径]\n"
    "  Linux：  --interface can0（波特率使用 ip link 配置）\n"
    "脚本命令：\n"
    "  move-mm N / move-raw N：毫米位移 / 原始位置控制\n"
    "    可选参数：--speed 2000 --current 800 --mode psc|ps\n"
    "  read：读取状态；watch --count 20 --interval 0.1：周期查询\n"
    "  pwm N：恒 PWM 控制（-1000～1000）；pwm-zero：PWM 归零\n"
    "  clear：清故障；sn：读取 SN；version：读取版本\n"
    "  shell：交互菜单；help：帮助；quit：退出\n"
    "速度单位为 0.001 行程/s，电流单位为 mA，超时时间单位为秒。\n"
    "psc：位置速度电流控制（默认）；ps：位置速度控制。\n"
    "PWM 为整数，-1000～1000 对应 -100%～100% 占空比。\n"
    "连接参数写在命令前。--dry-run 只预览报文，不连接硬件。\n"
)

USAGE_STATION = (
    "测试站命令：\n"
    "  scan --from 1 --to 127：扫描总线，列出应答的设备及其状态\n"
    "  move-mm N / move-raw N 可选参数：--wait 0 --tolerance 0.1 --settle 0.1 --interval 0.02\n"
    "    --wait 秒：等待到达目标位置（0 表示不等待）；--tolerance：到位误差（mm）；--settle：稳定时间（秒）；"
    "--interval：等待时的查询间隔（秒）\n"
    "  sleep 秒：等待（0.001～3600 秒）\n"
    "  run 文件：先检查脚本的每一行，再逐行执行；run -：从标准输入读取脚本\n"
    "    脚本每行一条命令，# 开头为注释；遇到第一个错误即停止。\n"
    "  --version：显示程序版本\n"
    "退出状态：0 成功；1 失败；130 被 Ctrl+C 中断；143、129 被 SIGTERM、SIGHUP 结束。\n"
)

USAGE_RECORDING = (
    "记录：\n"
    "  --trace 文件：连接参数，收发的每一帧写入报文记录：.trc 为 PCAN TRC，.asc 为 Vector ASC，其他追加到 candump 日志\n"
    "  watch 和带 --wait 的移动命令可选参数：--csv 文件 --plot 文件\n"
    "    --csv：每个状态采样一行 CSV；--plot：结束时保存位移、速度、电流曲线（HTML）\n"
)

USAGE_CHECKS = (
    "检查（只用在脚本中）：\n"
    "  expect 名称 下限 上限 / expect 名称 = 值 / expect 名称 ~ 模式\n"
    "    检查前面最近一条测量该项的命令测得的值；- 表示不限；含空格的值写在双引号中\n"
    "结果记录（连接参数，用于命令和脚本）：\n"
    "  --result 文件：运行结果的 JSON 记录；--junit 文件：JUnit XML；--station 名称：测试站名称\n"
    "  --operator 名称：操作员；--part 文本：产品料号；--lot 文本：批号（写入两种记录）\n"
    "    文件名中 {sn} 为开始时读取的设备 SN，{utc} 为开始时间（UTC）\n"
)

USAGE_REPORT = (
    "逐台测试（测试站一直运行，每接入一台驱动器就用脚本测试一台）：\n"
    "  units 文件 [--poll 0.2] [--gone 3] [--count N] [--confirm] [--session 文件]\n"
    "    --poll：等待驱动器时的查询间隔（秒）；--gone：连续几次无应答视为已取下；--count：测完 N 台后结束\n"
    "    --confirm：每台测试前按回车或扫描条码确认；--session：整班的 JSON Lines 记录\n"
    "    --result、--junit 的路径须含 {sn} 或 {utc}，每台各写一份\n"
    "报告（只读结果记录，不连接设备）：\n"
    "  report 路径... [--since UTC] [--until UTC] [--station 名称] [--part 料号] [--csv 文件] [--html 文件]\n"
    "    路径为结果记录文件或文件夹（含子文件夹中的 *.json）；列出通过率、复测、未通过原因和每个测量组的 Cpk\n"
    "    --since / --until：按开始时间选取（UTC，如 2026-12-31T08:00Z，含 since，不含 until）\n"
    "    --csv：每个测量组一行 CSV；--html：报告页面（直方图、趋势图）\n"
)

USAGE = USAGE_BASE + USAGE_STATION + USAGE_RECORDING + USAGE_CHECKS + USAGE_REPORT

MENU = (
    "\n"
    "========== QX-D7 微型伺服控制菜单 ==========\n"
    "  1. 位移控制（mm，位置速度电流控制）\n"
    "  2. 原始位置控制（0～4095，位置速度电流控制）\n"
    "  3. 读取当前状态\n"
    "  4. 周期读取状态\n"
    "  5. PWM 归零\n"
    "  6. 清除故障\n"
    "  7. 读取设备 SN\n"
    "  8. 读取版本\n"
    "  9. 位移控制（mm，位置速度控制）\n"
    " 10. 恒 PWM 控制（-1000～1000）\n"
    "  0. 退出\n"
    "输入编号选择功能；输入 h 显示菜单；填写参数时输入 q 取消。\n"
)

DRY_RUN_NOTICE = "当前为报文预览模式，未连接硬件。\n"


def opening(device_id=1, dry_run=True):
    """The lines written before the menu text."""
    text = "QX-D7 微型伺服驱动器 | 设备 ID：%d | 行程：0～30 mm\n默认模式：位置速度电流控制\n" % device_id
    return text + (DRY_RUN_NOTICE if dry_run else "")


CHOICE = "请选择功能（0～10，h 显示菜单）："
BYE = "已退出控制程序。\n"
CANCELLED = "已取消，返回菜单。\n"
STOPPED = "\n已停止当前操作，返回菜单。\n"
RETRY_INT = "输入无效，请按提示填写范围内的整数；输入 q 取消。\n"
RETRY_REAL = "输入无效，请按提示填写范围内的数值；输入 q 取消。\n"
BAD_CHOICE = "无效的菜单编号，请输入 0～10；输入 h 显示菜单。"
UNKNOWN_COMMAND = "未知命令，请输入菜单编号或 h 查看帮助："

ASK_MM = "目标位移（0～30 mm）："
ASK_RAW = "目标原始位置（0～4095）："
ASK_SPEED = "速度（0～65535，单位 0.001 行程/s） [回车默认 2000]："
ASK_CURRENT = "电流限制（0～10000 mA） [回车默认 800]："
ASK_COUNT = "查询次数（1～1000000） [回车默认 20]："
ASK_INTERVAL = "查询间隔（0.02～3600 秒） [回车默认 0.1]："
ASK_PWM = "PWM（-1000～1000，对应 -100%～100% 占空比）："
WATCH_START = "开始周期查询，按 Ctrl+C 返回菜单。\n"

PREVIEW = "报文预览：未连接硬件，无实际回读\n"


def tx(device_id, *data):
    """One preview line of the dry-run transport."""
    return "TX ID=0x%03X DLC=%d%s\n" % (device_id, len(data), "".join(" %02X" % b for b in data))


def error(message):
    """One error line as the program writes it on standard error."""
    return "错误：" + message + "\n"


def menu_session(body, device_id=1, dry_run=True):
    """Standard output of a whole menu session: opening lines, menu text, `body`, closing line."""
    return opening(device_id, dry_run) + MENU + body + BYE


# ---------------------------------------------------------------------------
# Comparison


def _text(data):
    return data.decode("utf-8", errors="surrogateescape")


class CliTestCase(unittest.TestCase):
    """Base class of the CLI case tables: exact comparison of status, stdout and stderr."""

    maxDiff = None

    def assertBytes(self, actual, expected, what):
        expected = as_bytes(expected)
        if actual != expected:
            # Lossless decoding shows the difference as readable text.
            self.assertEqual(_text(actual), _text(expected), what)
            self.assertEqual(actual, expected, what)

    def assertOutcome(self, outcome, rc, stdout="", stderr=""):
        actual_rc, actual_out, actual_err = outcome
        self.assertBytes(actual_out, stdout, "stdout")
        self.assertBytes(actual_err, stderr, "stderr")
        self.assertEqual(actual_rc, rc, "exit status")

    def assertRun(self, args, rc, stdout="", stderr="", stdin=b""):
        """Runs the program and compares exit status, stdout and stderr exactly."""
        self.assertOutcome(run(args, stdin), rc, stdout, stderr)

    def check_table(self, cases, run_case):
        """Runs `run_case(*case)` for each case of a table, each as a subtest named by its first field."""
        for case in cases:
            with self.subTest(case[0]):
                run_case(*case)


def needs_signals(test):
    """Marks a test that sends SIGINT; skipped where that cannot be done."""

    @functools.wraps(test)
    def wrapper(self, *args, **kwargs):
        if not config.signals:
            self.skipTest("signal cases turned off")
        if os.name != "posix":
            self.skipTest("SIGINT is sent the POSIX way")
        return test(self, *args, **kwargs)

    return wrapper


def needs_prompt_interrupt(test):
    """Marks a test whose Ctrl+C must end a blocked read of standard input (a pipe here).
    Under Wine such a read does not return on Ctrl+C, so these are skipped there."""

    @functools.wraps(test)
    def wrapper(self, *args, **kwargs):
        if not config.prompt_interrupts:
            self.skipTest("Ctrl+C cannot end a read of a pipe on this platform")
        return test(self, *args, **kwargs)

    return needs_signals(wrapper)


# ---------------------------------------------------------------------------
# A conversation with a running program


class _OutputReaders:
    """What both sessions share: threads that collect the program's output as it comes."""

    def _pump(self, fd, sink):
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # closed after a failed case; EIO once the program has closed a terminal
                chunk = b""
            with self._cond:
                if not chunk:
                    self._cond.notify_all()
                    return
                sink.extend(chunk)
                self._cond.notify_all()

    def stdout_so_far(self):
        with self._cond:
            return bytes(self._out)


class Session(_OutputReaders):
    """The program started with pipes, its stdout read as it comes."""

    def __init__(self, args):
        self.process = subprocess.Popen(
            config.command(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        self._out = bytearray()
        self._err = bytearray()
        self._cond = threading.Condition()
        self._readers = [
            threading.Thread(target=self._pump, args=(self.process.stdout.fileno(), self._out), daemon=True),
            threading.Thread(target=self._pump, args=(self.process.stderr.fileno(), self._err), daemon=True),
        ]
        for reader in self._readers:
            reader.start()


    def wait_for_stdout(self, ending, timeout=None):
        """Waits until stdout ends with `ending`; fails if it does not within the time-out."""
        ending = as_bytes(ending)
        deadline = time.monotonic() + (timeout or config.timeout)
        with self._cond:
            while not self._out.endswith(ending):
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None and not self._readers[0].is_alive():
                    raise AssertionError(
                        "stdout does not end with %r; so far: %r" % (_text(ending), _text(bytes(self._out)))
                    )
                self._cond.wait(min(left, 0.05))

    def wait_until_blocked(self, timeout=5.0):
        """Waits until the process sleeps, i.e. sits in its read of stdin (Linux); elsewhere waits a little."""
        stat = "/proc/%d/stat" % self.process.pid
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(stat) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                time.sleep(0.2)
                return
            if state == "S":
                return
            time.sleep(0.005)

    def write(self, data):
        self.process.stdin.write(as_bytes(data))
        self.process.stdin.flush()

    def close_stdin(self):
        if not self.process.stdin.closed:
            self.process.stdin.close()

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)

    def finish(self, timeout=None):
        """Closes stdin, waits for the end; returns (rc, stdout, stderr)."""
        self.close_stdin()
        try:
            rc = self.process.wait(timeout or config.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        for reader in self._readers:
            reader.join()
        self.process.stdout.close()
        self.process.stderr.close()
        return rc, bytes(self._out), bytes(self._err)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except OSError:
                pass
        return False



# ---------------------------------------------------------------------------
# A real terminal


def needs_terminal(test):
    """Marks a test that runs the program on a pseudo-terminal of its own and
    types Ctrl+C there; skipped where there is none, or where the program runs
    under a launcher whose processes take the terminal's signals themselves."""

    @functools.wraps(test)
    def wrapper(self, *args, **kwargs):
        if not config.signals:
            self.skipTest("signal cases turned off")
        if os.name != "posix" or not os.path.exists("/dev/ptmx"):
            self.skipTest("no pseudo-terminals here")
        if config.launcher:
            # Wine, for one, puts a console of its own between the program and the terminal.
            self.skipTest("the program runs under a launcher")
        return test(self, *args, **kwargs)

    return wrapper


class TerminalSession(_OutputReaders):
    """The program started as an interactive shell starts it: in a session of
    its own whose controlling terminal is a new pseudo-terminal, holding its
    standard input and output. A Ctrl+C typed there reaches it as a terminal
    raises it, through the line discipline, as SIGINT for its process group.
    Output processing and echo are off, so stdout reads byte for byte (no CR
    before LF, no echoed "^C"); stderr is a pipe of its own."""

    def __init__(self, args):
        import pty
        import termios

        self._master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST
        attrs[3] &= ~(termios.ECHO | termios.ECHOCTL)  # ISIG and ICANON stay
        termios.tcsetattr(slave, termios.TCSANOW, attrs)

        def take_the_terminal():
            import fcntl

            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        try:
            self.process = subprocess.Popen(
                config.command(args), stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                start_new_session=True, preexec_fn=take_the_terminal,
            )
        finally:
            os.close(slave)
        self._out = bytearray()
        self._err = bytearray()
        self._cond = threading.Condition()
        self._readers = [
            threading.Thread(target=self._pump, args=(self._master, self._out), daemon=True),
            threading.Thread(target=self._pump, args=(self.process.stderr.fileno(), self._err), daemon=True),
        ]
        for reader in self._readers:
            reader.start()


    def wait_for_stdout(self, text, timeout=None):
        """Waits until stdout holds `text`; more may follow it."""
        text = as_bytes(text)
        deadline = time.monotonic() + (timeout or config.timeout)
        with self._cond:
            while text not in self._out:
                left = deadline - time.monotonic()
                if left <= 0 or not self._readers[0].is_alive():
                    raise AssertionError("no %r on stdout; so far: %r" % (_text(text), _text(bytes(self._out))))
                self._cond.wait(min(left, 0.05))

    def type(self, data):
        os.write(self._master, as_bytes(data))

    def ctrl_c(self):
        self.type(b"\x03")

    def finish(self, timeout=None):
        """Waits for the end; returns (rc, stdout, stderr)."""
        try:
            rc = self.process.wait(timeout or config.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        for reader in self._readers:
            reader.join(5)
        return rc, self.stdout_so_far(), bytes(self._err)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        os.close(self._master)
        return False


def host_path(path):
    """A path the program wrote, as this host names it: under Wine, drive Z: is the root."""
    if config.launcher and len(path) > 2 and path[1:3] == ":\\":
        return "/" + path[3:].replace("\\", "/")
    return path
