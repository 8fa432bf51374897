"""Ctrl+C while the program waits: for a line at a menu prompt, for the script
of `run -`, for its output to be taken (a terminal stopped with Ctrl+S, a pipe
nobody reads, a trace or CSV file that is such a pipe). Ctrl+C is never an
error there: a command ends with status 130 and no error line, a menu command
returns to the menu, and nothing is sent to the drive after it.

Skipped with --no-signals; the cases in which Ctrl+C must break off a blocked
call also with --no-prompt-interrupts or under a launcher (on Windows Ctrl+C
breaks off no call); the terminal cases also where tmux is missing."""

import fcntl
import functools
import os
import re
import shlex
import shutil
import signal
import subprocess
import time
import unittest

from cli_harness import (
    ASK_MM, BYE, CANCELLED, CHOICE, MENU, PREVIEW, CliTestCase, Session, config, needs_prompt_interrupt,
    needs_signals, needs_terminal, opening, tx,
)
from stand_in import STAND_IN, StandInCase
from test_reliability import full_pipe
from test_sim import AT_REST

QUERY = "write 001 1 A0"
STOPPED_AT_PROMPT = "已停止当前操作，返回菜单。\n" + CHOICE


def needs_calls_broken_off(test):
    """Marks a test in which Ctrl+C must break off a blocked read or write."""

    @functools.wraps(test)
    def wrapper(self, *args, **kwargs):
        if config.launcher or not config.prompt_interrupts:
            self.skipTest("Ctrl+C breaks off no blocked call on this platform")
        return test(self, *args, **kwargs)

    return needs_signals(wrapper)


def needs_tmux(test):
    """Marks a test that runs the program in a tmux pane."""

    @functools.wraps(test)
    def wrapper(self, *args, **kwargs):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        return test(self, *args, **kwargs)

    return needs_terminal(wrapper)


def wait_until_stuck(pid, quiet=1.0, timeout=None):
    """Waits until process `pid` has slept for `quiet` seconds without once
    waking: it sits in a read or a write that cannot go on. Linux /proc; the
    test is skipped elsewhere. A watch wakes every few milliseconds while it
    waits for a reply or for its next query, so only a blocked call is quiet
    that long, also on a loaded machine (a process that waits for the CPU is
    not asleep)."""
    path = "/proc/%d/status" % pid
    if not os.path.exists("/proc/self/status"):
        raise unittest.SkipTest("needs Linux /proc to see a blocked call")
    deadline = time.monotonic() + (timeout or config.timeout)
    last, since = None, None
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            raise AssertionError("process %d ended before it blocked" % pid)
        now = time.monotonic()
        seen = (fields["State"].split()[0], fields["voluntary_ctxt_switches"], fields["nonvoluntary_ctxt_switches"])
        if seen[0] != "S" or seen != last:
            last, since = seen, now
        elif now - since >= quiet:
            return
        time.sleep(0.02)
    raise AssertionError("process %d did not block within %s s" % (pid, timeout or config.timeout))


class Tmux:
    """The program in a pane of a tmux server of its own: a real terminal,
    typed into with send-keys and read with capture-pane. Standard error goes
    to a file. The pane's shell writes down the exit status (tmux 3.3 does not
    always collect it from the pane's process) and lets Ctrl+C pass to the
    program, which its inner shell becomes after writing down its process ID;
    the pane stays when it ends, so that its screen can still be read."""

    def __init__(self, args, directory):
        self.socket = os.path.join(directory, "tmux.socket")
        self.err_path = os.path.join(directory, "stderr")
        self.pid_path = os.path.join(directory, "pid")
        self.status_path = os.path.join(directory, "status")
        conf = os.path.join(directory, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set-option -g remain-on-exit on\nset-option -g history-limit 100000\n")
        program = 'echo $$ >%s; exec "$@" 2>%s' % (shlex.quote(self.pid_path), shlex.quote(self.err_path))
        command = "trap : INT; sh -c %s - %s; echo $? >%s" % (
            shlex.quote(program), shlex.join(config.command(args)), shlex.quote(self.status_path))
        self.tmux("-f", conf, "new-session", "-d", "-x", "160", "-y", "50", command)
        self.pid = int(self.written_down(self.pid_path))

    def tmux(self, *args):
        environment = {k: v for k, v in os.environ.items() if k != "TMUX"}  # also from inside a tmux
        result = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args), env=environment,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=config.timeout)
        if result.returncode != 0:
            raise AssertionError("tmux %s: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    def written_down(self, path):
        """The line the pane's shell writes into path, once it is there."""
        deadline = time.monotonic() + config.timeout
        while True:
            if os.path.exists(path):
                with open(path) as f:
                    line = f.read()
                if line.endswith("\n"):
                    return line.strip()
            if time.monotonic() > deadline:
                raise AssertionError("nothing in %s; the screen: %s" % (path, self.screen()))
            time.sleep(0.02)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def type_line(self, text):
        self.keys("-l", text)
        self.keys("Enter")

    def screen(self):
        """Everything the pane has shown, its history included, wrapped lines joined."""
        return self.tmux("capture-pane", "-p", "-J", "-S", "-")

    def wait_for_screen(self, text, count=1):
        deadline = time.monotonic() + config.timeout
        while self.screen().count(text) < count:
            if time.monotonic() > deadline:
                raise AssertionError("%r is not shown %d times; the screen: %s" % (text, count, self.screen()))
            time.sleep(0.05)

    def finish(self):
        """Waits for the end; returns the exit status and standard error."""
        status = int(self.written_down(self.status_path))
        with open(self.err_path, "rb") as f:
            return status, f.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.tmux("kill-server")
        return False


def status_lines(screen):
    return screen.count(AT_REST.rstrip("\n"))


# ---------------------------------------------------------------------------


class InterruptInMenu(CliTestCase):
    @needs_prompt_interrupt
    def test_ctrl_c_at_a_parameter_prompt_cancels_and_the_menu_goes_on(self):
        with Session(["--dry-run"]) as session:
            session.wait_for_stdout(CHOICE)
            session.write("1\n")
            session.wait_for_stdout(ASK_MM)
            session.wait_until_blocked()
            session.interrupt()
            session.wait_for_stdout(CANCELLED + CHOICE)
            session.write("3\n0\n")
            outcome = session.finish()
        expected = opening() + MENU + CHOICE + ASK_MM + CANCELLED + CHOICE + tx(1, 0xA0) + PREVIEW + CHOICE + BYE
        self.assertOutcome(outcome, 0, stdout=expected)

    @needs_prompt_interrupt
    def test_ctrl_c_at_the_choice_prompt_ends_the_menu_with_status_130(self):
        with Session(["--dry-run"]) as session:
            session.wait_for_stdout(CHOICE)
            session.wait_until_blocked()
            session.interrupt()
            session.wait_for_stdout(BYE)
            outcome = session.finish()
        self.assertOutcome(outcome, 130, stdout=opening() + MENU + CHOICE + BYE)


class InterruptInATerminal(StandInCase):
    """A person at a terminal: output stopped with Ctrl+S, a script typed in, then Ctrl+C."""

    WATCH = ["watch", "--count", "1000000", "--interval", "0.02"]

    @needs_tmux
    def test_ctrl_c_ends_a_watch_whose_output_is_stopped(self):
        self.simulate()
        with Tmux(["--dll", STAND_IN] + self.WATCH, self.directory.name) as pane:
            pane.wait_for_screen(AT_REST.rstrip("\n"))
            pane.keys("C-s")
            wait_until_stuck(pane.pid)  # in the write of a status line
            shown = status_lines(pane.screen())
            pane.keys("C-c")
            rc, err = pane.finish()
        self.assertEqual((rc, err), (130, b""))
        # The line of the last query was being written; no query after it.
        self.assertEqual(self.written(), [QUERY] * (shown + 1))
        self.assertClosedAndUnloaded()

    @needs_tmux
    def test_ctrl_c_ends_run_while_the_script_is_typed(self):
        self.simulate()
        with Tmux(["--dll", STAND_IN, "run", "-"], self.directory.name) as pane:
            wait_until_stuck(pane.pid)
            pane.type_line("clear")
            pane.wait_for_screen("clear")
            wait_until_stuck(pane.pid)
            pane.keys("C-c")
            rc, err = pane.finish()
        self.assertEqual((rc, err), (130, b""))
        self.assertFalse(os.path.exists(self.log_path), "the adapter library was loaded")

    @needs_tmux
    def test_ctrl_c_in_the_menu_stops_a_stopped_watch_and_a_typed_script(self):
        self.simulate()
        with Tmux(["--dll", STAND_IN], self.directory.name) as pane:
            pane.wait_for_screen(CHOICE)
            pane.type_line(" ".join(self.WATCH))
            pane.wait_for_screen(AT_REST.rstrip("\n"))
            pane.keys("C-s")
            wait_until_stuck(pane.pid)
            shown = status_lines(pane.screen())
            pane.keys("C-c")
            pane.wait_for_screen(STOPPED_AT_PROMPT)

            pane.type_line("run -")
            pane.type_line("clear")
            pane.wait_for_screen("clear")
            wait_until_stuck(pane.pid)
            pane.keys("C-c")
            pane.wait_for_screen(STOPPED_AT_PROMPT, count=2)

            pane.type_line("0")
            rc, err = pane.finish()
            screen = pane.screen()
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(screen.count("已停止当前操作，返回菜单。"), 2, screen)
        self.assertIn(BYE, screen)
        self.assertEqual(self.written(), [QUERY] * (shown + 1))
        self.assertClosedAndUnloaded()


class InterruptWithoutATerminal(StandInCase):
    WATCH = InterruptInATerminal.WATCH

    def interrupt_when_stuck(self, args, **streams):
        """Starts the program, sends SIGINT once it blocks; returns (exit status, stderr)."""
        process = self.start(args, **streams)
        try:
            wait_until_stuck(process.pid)
            process.send_signal(signal.SIGINT)
            rc = process.wait(config.timeout)
            return rc, process.stderr.read()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()

    @needs_calls_broken_off
    def test_ctrl_c_while_a_pipe_blocks(self):
        # The plot is still saved, and not announced on the output that blocks.
        plot = os.path.join(self.directory.name, "plot.html")
        # name, arguments, the side of the program whose pipe blocks, requests that reach the adapter
        cases = [
            ("watch into a full pipe nobody reads", self.WATCH + ["--plot", plot], "stdout", [QUERY]),
            ("run - from a pipe nobody writes", ["run", "-"], "stdin", None),
        ]
        for name, args, side, writes in cases:
            with self.subTest(name):
                self.simulate()
                if side == "stdout":
                    read_end, write_end, _ = full_pipe()
                    streams = {"stdin": subprocess.DEVNULL, "stdout": write_end}
                else:
                    read_end, write_end = os.pipe()
                    streams = {"stdin": read_end, "stdout": subprocess.DEVNULL}
                try:
                    outcome = self.interrupt_when_stuck(args, **streams)
                finally:
                    os.close(read_end)
                    os.close(write_end)
                self.assertEqual(outcome, (130, b""))
                if writes is None:
                    self.assertFalse(os.path.exists(self.log_path), "the adapter library was loaded")
                else:
                    self.assertEqual(self.written(), writes)
                    self.assertClosedAndUnloaded()
                    with open(plot, encoding="utf-8") as f:
                        self.assertIn("</html>", f.read())

    @needs_calls_broken_off
    def test_ctrl_c_while_a_record_file_blocks(self):
        # The trace or CSV file is a pipe that takes nothing more: Ctrl+C ends
        # the watch as when standard output blocks. The file holds whole
        # lines: the trace a line for every request that went out, the CSV a
        # row for every sample but the one that was being written.
        fifo = os.path.join(self.directory.name, "record")
        trace_line = re.compile(r"\(\d+\.\d{6}\) pcan0x51 (001#A0|101#A0[0-9A-F]{14})")
        # name, arguments, lines before the records, a whole record, records that belong there for the requests sent
        cases = [
            ("CSV", self.WATCH + ["--csv", fifo], 1, lambda row: row.count(",") == 8,
             lambda rows, writes: len(rows) == len(writes) - 1),
            ("trace", ["--trace", fifo] + self.WATCH, 0, trace_line.fullmatch,
             lambda lines, writes: len([line for line in lines if "001#A0" in line]) == len(writes)),
        ]
        for name, args, heading, whole, complete in cases:
            with self.subTest(name):
                self.simulate()
                os.mkfifo(fifo)
                # Open before the program opens it, and small: it fills in a second.
                read_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                try:
                    fcntl.fcntl(read_end, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
                    outcome = self.interrupt_when_stuck(args, stdout=subprocess.DEVNULL)
                    text = b""
                    while chunk := os.read(read_end, 65536):
                        text += chunk
                finally:
                    os.close(read_end)
                    os.remove(fifo)
                self.assertEqual(outcome, (130, b""))
                text = text.decode("utf-8")
                self.assertTrue(text.endswith("\n"), text[-200:])
                records = text.splitlines()[heading:]
                self.assertEqual([record for record in records if not whole(record)], [])
                writes = self.written()
                self.assertTrue(writes and set(writes) == {QUERY}, writes)
                self.assertTrue(complete(records, writes), (len(records), len(writes)))
                self.assertClosedAndUnloaded()


if __name__ == "__main__":
    unittest.main()
