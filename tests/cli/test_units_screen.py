"""The operator's screen of `units` in a real terminal (a tmux pane): the
waiting line is rewritten in place, the verdict block stays on the screen
while the next wait runs, and the verdict word is coloured unless NO_COLOR
is set. The unit is plugged in and out with the stand-in's plug file. And
the traces of a shift: one per unit, or one of the whole session."""

import json
import os
import re
import time

from cli_harness import Session, error
from stand_in import STAND_IN, StandInCase
from test_interrupt import Tmux, needs_tmux

STATUS_REQUEST = "write 001 1 A0"
POLL_S = 0.05
WAITING = "等待接入驱动器……\n"
SUMMARY = "本次共测 1 台：通过 %d 台，未通过 %d 台，出错 0 台，中断 0 台；一次通过率 %s（按 SN 计）"


def waiting(tested, passed, failed):
    return "等待接入驱动器……（已测 %d 台：通过 %d 台，未通过 %d 台，出错 0 台）" % (tested, passed, failed)


class PluggedUnits(StandInCase):
    """A unit plugged in by writing the plug file, removed by removing it."""

    def setUp(self):
        super().setUp()
        self.plug_path = os.path.join(self.directory.name, "unit")
        self.script = os.path.join(self.directory.name, "station.txt")
        with open(self.script, "w", encoding="utf-8") as f:
            f.write("read\nexpect status = 0\n")

    def plug_in(self, settings):
        with open(self.plug_path + ".new", "w", encoding="utf-8") as f:
            f.write(settings)
        os.replace(self.plug_path + ".new", self.plug_path)


class UnitsScreen(PluggedUnits):
    def tearDown(self):
        os.environ.pop("NO_COLOR", None)
        super().tearDown()

    @staticmethod
    def let_polls_pass():
        """Gives the wait time for several polls; the call log shows afterwards how many there were."""
        time.sleep(POLL_S * 8)

    def shift(self, unit, word):
        """One unit plugged in, tested and removed, then the next wait for a while;
        returns the plain screen and the screen with its attributes, then
        the exit status and standard error after Ctrl+C."""
        self.simulate("delay=0;plug=" + self.plug_path)
        args = ["--dll", STAND_IN, "units", self.script, "--poll", str(POLL_S)]
        with Tmux(args, self.directory.name) as pane:
            pane.wait_for_screen(waiting(0, 0, 0))
            self.let_polls_pass()
            self.assertEqual(pane.screen().count("等待接入驱动器"), 1, pane.screen())
            self.plug_in(unit)
            pane.wait_for_screen("请取下驱动器")
            os.remove(self.plug_path)
            pane.wait_for_screen("驱动器已取下")
            self.let_polls_pass()
            screen = pane.screen()
            coloured = pane.tmux("capture-pane", "-p", "-e", "-J", "-S", "-")
            pane.keys("C-c")
            pane.wait_for_screen("本次共测")
            rc, err = pane.finish()
            screen_at_end = pane.screen()
        self.assertIn(word + "  SN：QXD7-0001", screen)
        # The wait before the unit and the one after it each polled several times.
        self.assertGreater(self.written().count(STATUS_REQUEST), 8, self.written())
        return screen, coloured, rc, err, screen_at_end

    @needs_tmux
    def test_the_wait_is_one_line_and_the_verdict_stays_in_colour(self):
        screen, coloured, rc, err, at_end = self.shift("sn=QXD7-0001\nfault=0x10\n", "未通过")
        # Two waits, each one line however many polls it took; the verdict above the second.
        self.assertEqual(screen.count("等待接入驱动器"), 2, screen)
        verdict = screen.index("未通过  SN：QXD7-0001")
        self.assertLess(verdict, screen.index("请取下驱动器"))
        self.assertLess(screen.index("驱动器已取下"), screen.index(waiting(1, 0, 1)))
        self.assertLess(verdict, screen.index(waiting(1, 0, 1)))
        self.assertIn("\x1b[31m未通过\x1b[39m  SN：QXD7-0001", coloured)
        self.assertEqual((rc, err), (0, error("第 2 行：检查未通过：status = 0x10（应为 0）").encode()))
        self.assertIn("\n" + SUMMARY % (0, 1, "0.0%") + "\n", at_end)  # a line of its own below the wait

    @needs_tmux
    def test_no_colour_with_no_color(self):
        os.environ["NO_COLOR"] = "1"
        screen, coloured, rc, err, at_end = self.shift("sn=QXD7-0001\n", "通过")
        self.assertIn(waiting(1, 1, 0), screen)
        self.assertIn("\n通过  SN：QXD7-0001", coloured)
        self.assertNotIn("\x1b[3", coloured)
        self.assertEqual((rc, err), (0, b""))
        self.assertIn("\n" + SUMMARY % (1, 0, "100.0%") + "\n", at_end)


class UnitsTrace(PluggedUnits):
    """--trace with {sn} or {utc}: a trace per unit, from its SN read to its
    records, listed in them; without: one trace of the whole session."""

    def shift(self, trace):
        records = os.path.join(self.directory.name, "r")
        os.mkdir(records)
        os.mkdir(os.path.join(self.directory.name, "t"))
        session_path = os.path.join(self.directory.name, "shift.jsonl")
        self.simulate("delay=0;plug=" + self.plug_path)
        args = ["--dll", STAND_IN, "--trace", os.path.join(self.directory.name, "t", trace),
                "--result", os.path.join(records, "{sn}.json"), "units", self.script, "--poll", str(POLL_S),
                "--count", "2", "--session", session_path]
        with Session(args) as session:
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0001\n")
            session.wait_for_stdout("请取下驱动器\n")
            os.remove(self.plug_path)
            session.wait_for_stdout(WAITING)
            self.plug_in("sn=QXD7-0002\n")  # the last one: --count ends the session
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (0, b""), out)
        listed = []
        for sn in ["QXD7-0001", "QXD7-0002"]:
            with open(os.path.join(records, sn + ".json"), encoding="utf-8") as f:
                listed.append([entry["path"] for entry in json.load(f)["files"] if entry["kind"] == "trace"])
        with open(session_path, encoding="utf-8") as f:
            units = [line for line in map(json.loads, f) if line["kind"] == "unit"]
        for unit, traces in zip(units, listed):
            self.assertEqual([p for p in unit["files"] if p in traces], traces)
        return sorted(os.listdir(os.path.join(self.directory.name, "t"))), listed

    def trace_text(self, name):
        with open(os.path.join(self.directory.name, "t", name), encoding="utf-8") as f:
            return f.read()

    def test_a_trace_per_unit(self):
        names, listed = self.shift("{sn}_{utc}.log")
        self.assertEqual([n.split("_")[0] for n in names], ["QXD7-0001", "QXD7-0002"], "no temporary file left")
        # The records name the written path in the program's own spelling (Z:\… under Wine).
        self.assertEqual([[re.split(r"[\\/]", p)[-1] for p in paths] for paths in listed], [[n] for n in names])
        for name in names:
            text = self.trace_text(name)
            # The unit's own SN read comes first; the polls between units are in no trace.
            self.assertEqual(text.count(" pcan0x51 001#E600\n"), 1, text)
            self.assertLess(text.index(" pcan0x51 001#E600\n"), text.index(" pcan0x51 001#A0\n"), text)

    def test_one_trace_of_the_session_without_placeholders(self):
        names, listed = self.shift("shift.log")
        self.assertEqual(names, ["shift.log"])
        self.assertEqual(listed, [[], []], "the session's trace is no unit's")
        text = self.trace_text("shift.log")
        # From the first wait's polls on, both units' SN reads among them.
        self.assertTrue(text.split("\n", 1)[0].endswith(" pcan0x51 001#A0"), text)
        self.assertGreaterEqual(text.count(" pcan0x51 001#E600\n"), 2, text)
