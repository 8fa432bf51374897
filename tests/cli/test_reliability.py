"""How the program behaves when things around it go wrong or take time, as a
user or a supervisor meets it: standard output that is lost, Ctrl+C while a
read waits, the pace of watch, the reply time-out and the order of clean-up
and error line. Everything runs against the simulated drive inside the
stand-in adapter library (QXD7_STAND_IN); its call log shows what reached the
adapter and that the channel was closed and the library freed."""

import array
import fcntl
import os
import signal
import subprocess
import sys
import termios
import threading
import time
import unittest

from cli_harness import (
    BYE, CHOICE, MENU, STOPPED, WATCH_START, CliTestCase, Session, config, error, needs_signals, opening, run,
)

from stand_in import STAND_IN, StandInCase
from test_sim import AT_REST

LOST_OUTPUT = error("无法写入标准输出")
TIMED_OUT = error("等待回复超时，设备 ID：1")
SERIAL = "设备 SN：QXD7-2026-000123\n"
VERSION = "设备版本：QX-D7 FW 2.3.1 HW B 2026-06-18\n"
LINUX_BUILD = (sys.platform.startswith("linux") and config.program is not None
               and not config.program.lower().endswith(".exe"))


def ignore_sigpipe():
    """In the child before exec: SIGPIPE ignored, as under many supervisors (the program then sees EPIPE)."""
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def wait_until_loaded(process, library, timeout=20.0):
    """Waits until the process has mapped `library`: its Ctrl+C handler is then in place. Linux /proc only."""
    maps = "/proc/%d/maps" % process.pid
    library = os.path.realpath(library)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError("the program ended before it loaded %s" % library)
        with open(maps, encoding="utf-8", errors="replace") as f:
            if library in f.read():
                return
        time.sleep(0.005)
    raise AssertionError("%s was not loaded within %s s" % (library, timeout))


def wait_until_read(session, timeout=20.0):
    """Waits until the program has taken everything written to its standard input (Linux: FIONREAD on the pipe)."""
    pending = array.array("i", [0])
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        fcntl.ioctl(session.process.stdin.fileno(), termios.FIONREAD, pending)
        if pending[0] == 0:
            return
        time.sleep(0.005)
    raise AssertionError("the program did not read its input within %s s" % timeout)


# ---------------------------------------------------------------------------


class LostOutput(StandInCase):
    """Output that cannot be written is a failure of the command, not success."""

    # name, settings (None: the stand-in is not loaded), arguments, requests that reach the adapter
    COMMANDS = [
        ("--help", None, ["--help"], None),
        ("--version", None, ["--version"], None),
        ("help", None, ["help"], None),
        ("dry-run move", None, ["--dry-run", "move-raw", "100"], None),
        ("dry-run read", None, ["--dry-run", "read"], None),
        ("dry-run sn", None, ["--dry-run", "sn"], None),
        ("read", "", ["read"], ["write 001 1 A0"]),
        ("sn", "", ["sn"], ["write 001 2 E6 %02X" % i for i in range(5)]),
        ("version", "", ["version"], ["write 001 1 F0"]),
        ("move-raw", "", ["move-raw", "100"], ["write 001 8 AA 64 00 D0 07 20 03 00"]),
        ("pwm", "", ["pwm", "10"], ["write 001 3 A6 0A 00"]),
        ("clear", "", ["clear"], ["write 001 1 A5"]),
        # watch stops at its first lost line: one request, not five
        ("watch", "", ["watch", "--count", "5", "--interval", "0.02"], ["write 001 1 A0"]),
    ]

    def check_commands(self, open_sink):
        for name, settings, args, writes in self.COMMANDS:
            with self.subTest(name):
                if settings is not None:
                    self.simulate(settings)
                    args = ["--dll", STAND_IN] + args
                with open_sink() as sink:
                    result = subprocess.run(config.command(args), stdin=subprocess.DEVNULL, stdout=sink,
                                            stderr=subprocess.PIPE, timeout=config.timeout, preexec_fn=ignore_sigpipe)
                self.assertBytes(result.stderr, LOST_OUTPUT, "stderr")
                self.assertEqual(result.returncode, 1, "exit status")
                if writes is not None:
                    self.assertEqual(self.written(), writes)
                    self.assertClosedAndUnloaded()

    def test_script_commands_into_a_full_disk(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        self.check_commands(lambda: open("/dev/full", "wb"))

    def test_script_commands_into_a_pipe_without_reader(self):
        def closed_pipe():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return os.fdopen(write_end, "wb")

        self.check_commands(closed_pipe)

    def wait_for_end(self, process):
        try:
            return process.wait(config.timeout)
        except subprocess.TimeoutExpired:
            self.fail("still running %s s after its reader went" % config.timeout)

    def test_watch_ends_when_its_reader_goes(self):
        # As `watch ... | head -1` with SIGPIPE ignored: the next line fails and
        # no more requests go out, though 100000 were asked for.
        self.simulate()
        process = self.start(["watch", "--count", "100000", "--interval", "0.02"], preexec_fn=ignore_sigpipe)
        try:
            first = b""
            while not first.endswith(b"\n"):
                chunk = os.read(process.stdout.fileno(), 1)
                self.assertTrue(chunk, "stdout ended before the first line")
                first += chunk
            process.stdout.close()
            left = time.monotonic()
            rc = self.wait_for_end(process)
            ended_after = time.monotonic() - left
            err = process.stderr.read()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        self.assertBytes(first, AT_REST, "first line")
        self.assertBytes(err, LOST_OUTPUT, "stderr")
        self.assertEqual(rc, 1, "exit status")
        self.assertLess(ended_after, 5.0, "still running long after its reader went")
        writes = self.written()
        self.assertTrue(1 <= len(writes) <= 5 and set(writes) == {"write 001 1 A0"}, writes)
        self.assertClosedAndUnloaded()

    def test_menu_ends_quietly_when_its_output_fails(self):
        # A full disk: the menu ends at its first prompt and reads nothing.
        if os.path.exists("/dev/full"):
            self.simulate()
            with open("/dev/full", "wb") as full:
                result = subprocess.run(config.command(["--dll", STAND_IN]), input=b"3\n3\n0\n", stdout=full,
                                        stderr=subprocess.PIPE, timeout=config.timeout)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(self.written(), [])
            self.assertClosedAndUnloaded()

        # A reader that goes during a menu watch: the watch and the menu end.
        self.simulate()
        process = self.start([], stdin=subprocess.PIPE, preexec_fn=ignore_sigpipe)
        try:
            process.stdin.write(b"4\n1000000\n0.02\n")
            process.stdin.flush()
            seen = b""
            while (WATCH_START + AT_REST).encode() not in seen:
                chunk = os.read(process.stdout.fileno(), 65536)
                self.assertTrue(chunk, "stdout ended before the first status line: %r" % seen)
                seen += chunk
            process.stdout.close()
            rc = self.wait_for_end(process)
            err = process.stderr.read()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stdin.close()
            process.stderr.close()
        self.assertEqual((rc, err), (0, b""))
        self.assertLessEqual(len(self.written()), 5)
        self.assertClosedAndUnloaded()


# ---------------------------------------------------------------------------


class StatusLine(StandInCase):
    def test_moving_drive_with_fault(self):
        # The drive moves at 1 unit (4.095 raw/s), so the position stays within
        # half a unit of its start for the whole session; the drive's current
        # is 120 mA while it moves unless its limit is lower, signed like the
        # speed; the status holds the fault bits, 0x01 while moving and 0x02
        # against an end of the stroke.
        cases = [
            ("moving down", "fault=4;position=1000", "move-raw 0 --speed 1",
             "目标已发送：0.000 mm（原始值=0），模式：位置速度电流控制\n", "位移=7.326 mm（原始值=1000） 速度=-0.001 行程/s 电流=-120 mA 状态码=0x04\n"),
            ("moving up, current limited", "fault=0x10;position=1000", "move-raw 4095 --speed 1 --current 100",
             "目标已发送：30.000 mm（原始值=4095），模式：位置速度电流控制\n", "位移=7.326 mm（原始值=1000） 速度=0.001 行程/s 电流=100 mA 状态码=0x10\n"),
            ("pushing against the lower end", "fault=4;position=0", "pwm -500",
             "恒 PWM 指令已发送：PWM=-500，占空比=-50.0%\n", "位移=0.000 mm（原始值=0） 速度=0.000 行程/s 电流=-450 mA 状态码=0x06\n"),
        ]
        for name, settings, command, sent, line in cases:
            with self.subTest(name):
                self.simulate(settings)
                out = opening(dry_run=False) + MENU + CHOICE + sent + CHOICE + line + CHOICE + BYE
                self.assertRun(["--dll", STAND_IN], 0, out, "", command + "\nread\n0\n")
                self.assertClosedAndUnloaded()


# ---------------------------------------------------------------------------


class CtrlCWhileAReadWaits(StandInCase):
    @needs_signals
    def test_script_read_runs_to_its_end(self):
        # A script read is not cut short: the reply is printed, then 130; no
        # reply is a time-out as ever, status 1.
        cases = [
            ("read, reply comes", "delay=1000", ["--timeout", "3", "read"], 130, AT_REST, ""),
            ("sn, replies come", "delay=300", ["--timeout", "3", "sn"], 130, SERIAL, ""),
            ("version, reply comes", "delay=1000", ["--timeout", "3", "version"], 130, VERSION, ""),
            ("read, no reply", "silent", ["--timeout", "1", "read"], 1, "", TIMED_OUT),
            ("sn, no reply", "silent", ["--timeout", "1", "sn"], 1, "设备 SN：", TIMED_OUT),
        ]
        for name, settings, args, rc, out, err in cases:
            with self.subTest(name):
                self.simulate(settings)
                process = self.start(args)
                try:
                    wait_until_loaded(process, STAND_IN)
                    process.send_signal(signal.SIGINT)
                    actual_out, actual_err = process.communicate(timeout=config.timeout)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.communicate()
                self.assertOutcome((process.returncode, actual_out, actual_err), rc, out, err)
                self.assertClosedAndUnloaded()

    @needs_signals
    def test_menu_read_stops_and_the_menu_goes_on(self):
        # The stop message takes the place of the read's outcome: of its
        # status line's end when the reply comes, of its error when none does.
        cases = [
            ("no reply", "silent", STOPPED),
            ("reply comes", "delay=1500", AT_REST + STOPPED),
        ]
        for name, settings, shown in cases:
            with self.subTest(name):
                self.simulate(settings)
                with Session(["--timeout", "3", "--dll", STAND_IN]) as session:
                    session.wait_for_stdout(CHOICE)
                    session.write("3\n")
                    wait_until_read(session)
                    time.sleep(0.3)  # the line is taken; now the request goes out and the wait begins
                    session.interrupt()
                    session.wait_for_stdout(STOPPED + CHOICE)
                    session.write("0\n")
                    outcome = session.finish()
                self.assertOutcome(outcome, 0, opening(dry_run=False) + MENU + CHOICE + shown + CHOICE + BYE)
                self.assertClosedAndUnloaded()


# ---------------------------------------------------------------------------


def line_arrivals(process):
    """Reads stdout to its end; returns its lines and the time each one arrived."""
    lines, times, partial = [], [], b""
    while True:
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            return lines, times
        now = time.monotonic()
        partial += chunk
        while b"\n" in partial:
            line, partial = partial.split(b"\n", 1)
            lines.append(line + b"\n")
            times.append(now)


class WatchPace(StandInCase):
    def test_queries_start_an_interval_apart_or_at_once_after_a_slow_one(self):
        # The interval counts from the start of one query to the start of the
        # next. The upper bounds lie well below what a wait counted from the
        # reply would give (3 × 0.5 + 2 × 0.4 and 3 × 0.25 + 3 × 0.3 s).
        cases = [
            ("replies in 0.4 s, interval 0.5 s", "delay=400", 3, "0.5", 0.9, 1.5),
            ("replies in 0.3 s, interval 0.25 s", "delay=300", 4, "0.25", 0.85, 1.3),
        ]
        for name, settings, count, interval, at_least, below in cases:
            with self.subTest(name):
                self.simulate(settings)
                process = self.start(["watch", "--count", str(count), "--interval", interval])
                try:
                    lines, times = line_arrivals(process)
                    rc = process.wait(config.timeout)
                    err = process.stderr.read()
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    process.stdout.close()
                    process.stderr.close()
                self.assertEqual((rc, err, lines), (0, b"", [AT_REST.encode()] * count))
                span = times[-1] - times[0]
                self.assertGreaterEqual(span, at_least, "first to last line")
                self.assertLess(span, below, "first to last line")
                self.assertEqual(self.written(), ["write 001 1 A0"] * count)


class ReplyTimeOut(StandInCase):
    def test_time_out_in_milliseconds(self):
        # name, settings, --timeout, exit status, stdout, stderr, least seconds the run takes
        cases = [
            ("0.0004 s refused", "", "0.0004", 1, "", error("超时时间必须为 0.001～3600 秒"), 0),
            ("0.0009 s refused", "", "0.0009", 1, "", error("超时时间必须为 0.001～3600 秒"), 0),
            ("0.0015 s is 2 ms", "silent", "0.0015", 1, "", TIMED_OUT, 0.0015),
            ("0.2 s, no reply", "silent", "0.2", 1, "", TIMED_OUT, 0.2),
            ("0.3 s, the reply after 0.6 s is too late", "delay=600", "0.3", 1, "", TIMED_OUT, 0.3),
            ("1.5 s, not whole seconds: the reply after 1.2 s is taken", "delay=1200", "1.5", 0, AT_REST, "", 1.2),
        ]
        for name, settings, seconds, rc, out, err, at_least in cases:
            with self.subTest(name):
                self.simulate(settings)
                started = time.monotonic()
                outcome = run(["--timeout", seconds, "--dll", STAND_IN, "read"])
                took = time.monotonic() - started
                self.assertOutcome(outcome, rc, out, err)
                self.assertGreaterEqual(took, at_least)
                if rc == 1 and settings:
                    self.assertEqual(self.written(), ["write 001 1 A0"])
                    self.assertClosedAndUnloaded()
                elif settings == "":
                    self.assertFalse(os.path.exists(self.log_path), "the library was loaded")


# ---------------------------------------------------------------------------


def full_pipe():
    """A pipe whose buffer is full: a write to it blocks until the other end is read. Returns (read end, write end, bytes in it)."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    for size in (65536, 1):
        while True:
            try:
                filled += os.write(write_end, b"#" * size)
            except BlockingIOError:
                break
    os.set_blocking(write_end, True)
    return read_end, write_end, filled


class CleanUpBeforeTheErrorLine(StandInCase):
    @unittest.skipUnless(os.path.isdir("/proc"), "needs a host that writes blocking pipes the POSIX way")
    def test_library_unloaded_before_the_error_line(self):
        # Standard error is a full pipe, so the program cannot write a byte of
        # its error line until it is read. The stand-in writes its call log at
        # unload: the log must be complete while the program still waits to
        # write, i.e. the channel was closed and the library freed first.
        cases = [
            ("time-out", "silent", ["--timeout", "0.05", "read"], None, "", TIMED_OUT),
            ("sn time-out after its label", "silent", ["--timeout", "0.05", "sn"], None, "设备 SN：", TIMED_OUT),
            ("adapter error", "read_status=0x1C00", ["read"], None, "", error("PCAN 错误码：0x1C00")),
            ("lost output", "", ["read"], "/dev/full", None, LOST_OUTPUT),
        ]
        for name, settings, args, sink, out, err in cases:
            with self.subTest(name):
                if sink and not os.path.exists(sink):
                    continue
                self.simulate(settings)
                read_end, write_end, filled = full_pipe()
                stdout = open(sink, "wb") if sink else subprocess.PIPE
                try:
                    process = self.start(args, stdout=stdout, stderr=write_end)
                finally:
                    os.close(write_end)
                    if sink:
                        stdout.close()
                try:
                    deadline = time.monotonic() + config.timeout
                    while not (os.path.exists(self.log_path) and self.log().endswith("unload\n")):
                        if time.monotonic() > deadline:
                            self.fail("no complete call log while the error line waits to be written")
                        time.sleep(0.01)
                    self.assertIsNone(process.poll(), "ended without writing to standard error")
                    stderr = bytearray()
                    reader = threading.Thread(target=lambda: stderr.extend(_read_all(read_end)))
                    reader.start()
                    actual_out = process.stdout.read() if process.stdout else None
                    rc = process.wait(config.timeout)
                    reader.join()
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    if process.stdout:
                        process.stdout.close()
                    os.close(read_end)
                self.assertBytes(bytes(stderr[:filled]), b"#" * filled, "filler")
                self.assertBytes(bytes(stderr[filled:]), err, "stderr")
                if out is not None:
                    self.assertBytes(actual_out, out, "stdout")
                self.assertEqual(rc, 1, "exit status")
                self.assertClosedAndUnloaded()


def _read_all(fd):
    data = bytearray()
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return bytes(data)
        data.extend(chunk)


# ---------------------------------------------------------------------------


@unittest.skipUnless(LINUX_BUILD, "the SocketCAN transport exists only in a Linux build")
class FirstStartWithoutCan0(CliTestCase):
    def test_hint_when_the_default_interface_is_missing(self):
        if os.path.exists("/sys/class/net/can0"):
            self.skipTest("this host has a can0")
        hint = "找不到 CAN 接口：can0；请用 --interface 指定 CAN 接口，或用 --dry-run 预览报文，或用 --dll 指定 PCAN-Basic 库"
        cases = [
            ("no arguments: the menu", [], error(hint)),
            ("a command", ["read"], error(hint)),
            ("can0 named", ["--interface", "can0", "read"], error("找不到 CAN 接口：can0")),
        ]
        for name, args, err in cases:
            with self.subTest(name):
                self.assertRun(args, 1, "", err)


if __name__ == "__main__":
    unittest.main()
