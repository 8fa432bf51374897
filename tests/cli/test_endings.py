"""SIGTERM and SIGHUP (a station's time-out, a CI abort, a closed terminal)
end a run as Ctrl+C does: nothing more goes to the drive, the ASC trace gets
its end line, no temporary file stays, and both records are written, ABORTED,
with the exit status 128 + the signal (143, 129) in them and in the process's
exit. A stop during the opening SN/version read of a recorded run stops it
there. Real signals to the process, against the stand-in library, whose call
log shows what was sent; a terminal's Ctrl+C is the same SIGINT, sent to the
foreground process.

Under Wine SIGINT becomes the console's Ctrl+C, and the Ctrl+C case runs
there too. Wine cannot deliver the rest: it ends the process itself on
SIGTERM and SIGHUP (no console event, no record), and a program started with
piped streams and no display has no console, so nothing can send it
Ctrl+Break (GenerateConsoleCtrlEvent fails, AllocConsole too) or close its
window; those cases are left out there."""

import glob
import json
import os
import signal
import time
import unittest

from cli_harness import BYE, CHOICE, MENU, Session, config, needs_signals, opening
from stand_in import STAND_IN
from record_case import NO_RECORD_READERS, RecordCase, jsonschema, junitparser
from test_record import UNIT_LINES, UNIT_READ
from test_recording import NO_PYTHON_CAN, can
from test_sim import AT_REST

QUERY = "write 001 1 A0"
WATCH = ["watch", "--count", "1000", "--interval", "0.5"]
# Between the lines of a script: a read, then a long sleep, then what must never come.
SCRIPT = "read\nsleep 30\nread\n"


def needs_posix_termination(test):
    """Marks a case that sends SIGTERM or SIGHUP to the program itself."""

    def wrapper(self, *args, **kwargs):
        if config.launcher:
            self.skipTest("the launcher (Wine) ends the program itself on SIGTERM and SIGHUP")
        return test(self, *args, **kwargs)

    wrapper.__name__, wrapper.__doc__ = test.__name__, test.__doc__
    return needs_signals(wrapper)


@unittest.skipIf(jsonschema is None, NO_RECORD_READERS)
@unittest.skipIf(can is None, NO_PYTHON_CAN)
class SignalledRuns(RecordCase):
    def setUp(self):
        super().setUp()
        self.result_path = self.path("r.json")
        self.junit_path = self.path("j.xml")
        self.trace_path = self.path("t.asc")

    def start(self, args):
        """The program with both records over older files of the same names, and a new ASC trace."""
        if os.path.exists(self.trace_path):
            os.remove(self.trace_path)
        for path in (self.result_path, self.junit_path):
            with open(path, "w") as f:
                f.write("an earlier run\n")
        return Session(["--dll", STAND_IN, "--result", self.result_path, "--junit", self.junit_path,
                        "--trace", self.trace_path] + args)

    def wait_for_trace(self, text):
        """Waits until the trace, which is written line by line as the frames go, holds text."""
        deadline = time.monotonic() + config.timeout
        while True:
            try:
                with open(self.trace_path, encoding="utf-8") as f:
                    if text in f.read():
                        return
            except FileNotFoundError:  # not made yet, or the probe of the distinct-file check, gone again
                pass
            if time.monotonic() > deadline:
                raise AssertionError("%r is not in the trace" % text)
            time.sleep(0.005)

    def assertEnded(self, rc, message, steps):
        """The files a stopped run leaves: both records of an ABORTED run with exit status rc, whose steps
        have the outcomes steps, message on every JUnit case of an aborted step, and a closed trace
        that holds each request that went out."""
        with open(self.result_path, encoding="utf-8") as f:
            record = json.load(f)
        self.validator.validate(record)
        self.assertEqual((record["outcome"], record["exit_status"], record["error"]), ("ABORTED", rc, None))
        self.assertEqual([step["outcome"] for step in record["steps"]], steps)

        suites = list(junitparser.JUnitXml.fromfile(self.junit_path))
        self.assertEqual(len(suites), 1)
        aborted = [case.result[0].message for case in suites[0]
                   if case.result and isinstance(case.result[0], junitparser.Error)]
        self.assertEqual(aborted, [message])

        with open(self.trace_path, encoding="utf-8") as f:
            self.assertTrue(f.read().endswith("End TriggerBlock\n"))
        with can.LogReader(self.trace_path) as reader:
            sent = [m for m in reader if not m.is_rx]
        self.assertEqual(len(sent), len(self.written()))
        self.assertEqual(glob.glob(self.path("*.tmp")), [])
        self.assertClosedAndUnloaded()
        return record

    @needs_posix_termination
    def test_sigterm_and_sighup_end_a_run_as_ctrl_c_does(self):
        script = self.path("station.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        csv = self.path("c.csv")
        # name, words, signal, exit status, the output at which it comes, the queries sent by then, the steps
        cases = [
            ("watch, SIGTERM", WATCH + ["--csv", csv], signal.SIGTERM, 143, AT_REST * 2, 2, ["ABORTED"]),
            ("watch, SIGHUP", WATCH + ["--csv", csv], signal.SIGHUP, 129, AT_REST * 2, 2, ["ABORTED"]),
            ("script in its sleep, SIGTERM", ["run", script], signal.SIGTERM, 143,
             "[1] read\n" + AT_REST + "[2] sleep 30\n", 1, ["PASS", "ABORTED", "SKIPPED"]),
        ]
        for name, words, sent_signal, rc, shown, queries, steps in cases:
            with self.subTest(name):
                self.simulate()
                with self.start(words) as session:
                    session.wait_for_stdout(UNIT_LINES + shown)
                    session.process.send_signal(sent_signal)
                    outcome = session.finish()
                # The next query was half an interval or a long sleep away: nothing after the signal.
                self.assertOutcome(outcome, rc, UNIT_LINES + shown)
                self.assertEqual(self.written(), UNIT_READ + [QUERY] * queries)
                message = "被 SIGTERM 终止" if sent_signal == signal.SIGTERM else "被 SIGHUP 终止"
                record = self.assertEnded(rc, message, steps)
                if name.startswith("watch"):
                    with open(csv, encoding="utf-8") as f:
                        self.assertEqual(len(f.read().splitlines()), 1 + 2)
                    self.assertEqual(record["steps"][0]["measurements"][0]["name"], "position_mm")

    @needs_signals
    def test_a_stop_during_the_opening_read_sends_nothing_more(self):
        # Each reply takes a second: the stop comes while the second SN packet
        # is awaited, and neither the rest of the SN, the version nor the move
        # goes out. The SN's line is ended. After Ctrl+C the awaited reply
        # still comes; a termination gives the wait up, so a drive that never
        # answers keeps the run no longer than the signal (its time-out here
        # is longer than the harness waits for the end).
        cases = [
            ("Ctrl+C", "delay=1000", "2", signal.SIGINT, 130, "被 Ctrl+C 中断", 2),
            ("SIGTERM", "delay=1000", "2", signal.SIGTERM, 143, "被 SIGTERM 终止", 2),
            ("SIGTERM, no reply", "silent", "600", signal.SIGTERM, 143, "被 SIGTERM 终止", 1),
        ]
        for name, settings, timeout, sent_signal, rc, message, requests in cases:
            with self.subTest(name):
                if sent_signal != signal.SIGINT and config.launcher:
                    self.skipTest("the launcher (Wine) ends the program itself on SIGTERM")
                self.simulate(settings)
                with self.start(["--timeout", timeout, "move-mm", "10"]) as session:
                    self.wait_for_trace("Tx   d 2 E6 %02X" % (requests - 1))
                    session.process.send_signal(sent_signal)
                    outcome = session.finish()
                self.assertOutcome(outcome, rc, "设备 SN：\n")
                self.assertEqual(self.written(), UNIT_READ[:requests])
                record = self.assertEnded(rc, message, ["SKIPPED"])
                self.assertEqual(record["dut"], {"id": 1, "sn": None, "version": None})

    @needs_posix_termination
    def test_a_termination_ends_the_menu(self):
        # Not back to the menu as after Ctrl+C: the menu ends at once, as Ctrl+C at its prompt ends it.
        self.simulate()
        with Session(["--dll", STAND_IN]) as session:
            session.wait_for_stdout(CHOICE)
            session.write(" ".join(WATCH) + "\n")
            session.wait_for_stdout(AT_REST)
            session.process.send_signal(signal.SIGTERM)
            outcome = session.finish()
        self.assertOutcome(outcome, 143, opening(dry_run=False) + MENU + CHOICE + AT_REST + BYE)
        self.assertEqual(self.written(), [QUERY])
        self.assertClosedAndUnloaded()


if __name__ == "__main__":
    unittest.main()
