"""Recording a run, as a user meets it: --trace FILE (every frame sent and
received, appended to a candump log), --csv FILE (one row per status sample)
and --plot FILE (an HTML page of the run) on watch and on a move with --wait;
each recording into a file of its own, no file erased by a command that is
refused, and no plot cut off by a full disk.

Everything runs against the simulated drives inside the stand-in PCAN-Basic
library (QXD7_STAND_IN); its call log shows what was written to the adapter,
and the frames the drives answer with are worked out here from the drive's
protocol. A trace is read back the way the CAN tools on a bench read it:
with python-can's candump-log reader (Debian's python3-can; those cases are
skipped without it). A plot is opened from its file path in headless
chromium (browser_check.py; those cases are skipped without it)."""

import csv
import datetime
import errno
import io
import os
import re
import shutil
import stat
import subprocess
import time
import unittest

from cli_harness import BYE, CHOICE, MENU, Session, config, error, needs_signals, opening, run

from stand_in import STAND_IN, StandInCase, closed_and_unloaded
from test_sim import AT_REST, WINDOWS

try:
    import can  # python-can, as Debian's python3-can installs it
except ImportError:
    can = None

try:
    import browser_check
except ImportError:  # it needs POSIX descriptors; the program under test may still be a Windows one
    browser_check = None

NO_PYTHON_CAN = "python-can is not installed (scripts/setup.sh installs python3-can)"
CSV_HEADER = "time_utc,elapsed_s,id,status,position_raw,position_mm,speed,current_ma,speed_mm_s\n"
SENT_10 = "目标已发送：10.000 mm（原始值=1365），模式：位置速度电流控制\n"
ONLY_WATCH_AND_WAIT = error("--csv 和 --plot 只用于 watch 和带 --wait 的移动命令")
STATUS_LINE = re.compile(r"位移=(\d+\.\d{3}) mm（原始值=(\d+)） 速度=(-?\d+\.\d{3}) 行程/s 电流=(-?\d+) mA 状态码=(0x[0-9A-F]{2})\n")
ARRIVED = re.compile(r"已到达目标位置，用时 \d+\.\d{3} 秒\n")
TIME_UTC = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\Z")
TRACE_LINE = re.compile(r"\((\d+)\.(\d{6})\) (\S+) ([0-9A-F]{3}#(?:[0-9A-F]{2})*|[0-9A-F]{8}#(?:[0-9A-F]{2})*)\Z")


def saved(path):
    return "曲线已保存：%s\n" % path


# ---------------------------------------------------------------------------
# What the simulated drives put on the bus, in the trace's notation


def status_reply(device_id, position=2048, status=0, speed=0, current=0, code=0xA0):
    """A drive's status reply: code, status, then 12-bit position, speed and current, little-endian."""
    value = code | status << 8 | position << 16 | (speed & 0xFFF) << 28 | (current & 0xFFF) << 40
    return "%03X#%s" % (0x100 + device_id, value.to_bytes(8, "little").hex().upper())


def serial_reply(index, text="QXD7-2026-000123"):
    return "101#E6%02X%s" % (index, text.encode()[index * 6:index * 6 + 6].ljust(6, b"\0").hex().upper())


def foreign(device_id):
    """The four frames foreign=4 puts before each reply of a drive: another node's frame shaped like
    a status reply, one of the wrong length, one of another code, and an adapter status message
    (written as an error frame of class 0x80, the one python-can writes and reads as such)."""
    own = "%03X#" % (0x100 + device_id)
    return ["%03X#A000000000000000" % (0x180 + device_id), own + "A0777777777777", own + "A177777777777777",
            "20000080#A077777777777777"]


def exchange(request, reply, device_id=1):
    return [request] + foreign(device_id) + [reply]


def as_read(message):
    """A python-can message in the trace's notation; an error frame keeps no identifier or data there."""
    if message.is_error_frame:
        return "error frame"
    return "%0*X#%s" % (8 if message.is_extended_id else 3, message.arbitration_id, bytes(message.data).hex().upper())


def read_as_the_tools_do(frame):
    """What python-can's reader makes of one frame of the trace: an error frame of class 0x80 is an
    error frame; an error frame of another class, a data frame of the 29 identifier bits."""
    head, data = frame.split("#")
    if len(head) == 8 and int(head, 16) & 0x20000080 == 0x20000080:
        return "error frame"
    return ("%08X#" % (int(head, 16) & 0x1FFFFFFF) if len(head) == 8 else head + "#") + data


def is_request(frame):
    """A standard data frame to a drive (0x001..0x07F), in the trace's notation."""
    head = frame.split("#")[0]
    return len(head) == 3 and int(head, 16) < 0x80


def requests_of(frames):
    """The frames that went to a drive."""
    return [f for f in frames if is_request(f)]


def written_frames(log):
    """The frames of the call log's write lines ("write 001 2 E6 00") in the trace's notation."""
    frames = []
    for line in log.splitlines():
        if line.startswith("write "):
            words = line.split()
            frames.append(words[1] + "#" + "".join(words[3:3 + int(words[2])]))
    return frames


# Runs with foreign traffic and adapter status messages: name, simulator settings, arguments, stdout,
# the frames of the run in the trace's notation.
TRACED_RUNS = [
    ("read", "foreign=4", ["read"], AT_REST, exchange("001#A0", status_reply(1))),
    ("sn", "foreign=4", ["sn"], "设备 SN：QXD7-2026-000123\n",
     sum((exchange("001#E6%02X" % i, serial_reply(i)) for i in range(5)), [])),
    ("watch", "foreign=4", ["watch", "--count", "5", "--interval", "0.02"], AT_REST * 5,
     exchange("001#A0", status_reply(1)) * 5),
    # every request goes out first; each drive's frames then come in the order the drives were asked
    ("scan", "id=3,7,20;foreign=4", ["--timeout", "0.2", "scan"],
     "".join("ID %d：%s" % (i, AT_REST) for i in (3, 7, 20)) + "共发现 3 台设备\n",
     ["%03X#A0" % i for i in range(1, 128)] + sum((foreign(i) + [status_reply(i)] for i in (3, 7, 20)), [])),
]


# ---------------------------------------------------------------------------
# Reading the files back


def trace_lines(path):
    """The lines of a trace as (microseconds since the epoch, interface, frame); each line must be whole."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("ascii")
    if text and not text.endswith("\n"):
        raise AssertionError("the trace does not end with a line feed: %r" % text[-80:])
    lines = []
    for line in text.splitlines():
        match = TRACE_LINE.match(line)
        if match is None:
            raise AssertionError("not a candump -L line: %r" % line)
        lines.append((int(match.group(1)) * 1000000 + int(match.group(2)), match.group(3), match.group(4)))
    return lines


def read_csv(path):
    """The CSV's rows as dictionaries; the file must be UTF-8 without a byte-order mark, with LF line ends."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf") or b"\r" in data or not data.endswith(b"\n"):
        raise AssertionError("not UTF-8 text of LF-ended lines without a byte-order mark: %r" % data[:80])
    text = data.decode("utf-8")
    if not text.startswith(CSV_HEADER):
        raise AssertionError("no header line: %r" % text[:120])
    return list(csv.DictReader(io.StringIO(text, newline="")))


def plot_points(path):
    """{series id: number of points} of the plot's polylines, read from the HTML text."""
    with open(path, encoding="utf-8") as f:
        html = f.read()
    counts = {}
    for element in re.findall(r"<polyline\b[^>]*>", html):
        name = re.search(r'\bid="([^"]*)"', element)
        points = re.search(r'\bpoints="([^"]*)"', element)
        counts[name.group(1) if name else ""] = len(points.group(1).split()) if points else 0
    return counts


def plot_series(count, move=False):
    """plot_points of a page of count samples: a move's has the chart of the position error too."""
    names = ["position"] + (["error"] if move else []) + ["speed", "current", "status"]
    return {name: count for name in names}


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc).timestamp()


class RecordingCase(StandInCase):
    """A case against the stand-in library, with files of its own beside the call log."""

    def path(self, *names):
        return os.path.join(self.directory.name, *names)

    def run_program(self, args, stdin=b""):
        return run(["--dll", STAND_IN] + args, stdin)

    def run_here(self, args, stdin=""):
        """Runs the program in the case's folder, so that relative paths name files there."""
        result = subprocess.run(config.command(["--dll", STAND_IN] + args), cwd=self.directory.name,
                                input=stdin.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=config.timeout)
        return result.returncode, result.stdout, result.stderr

    def files(self):
        """{name: content} of the files in the case's folder, the call log and subfolders left out."""
        found = {}
        for name in os.listdir(self.directory.name):
            path = self.path(name)
            if os.path.isfile(path) and path != self.log_path:
                with open(path, encoding="utf-8", errors="replace") as f:
                    found[name] = f.read()
        return found

    def run_merged(self, args):
        """Runs the program with stdout and stderr into one pipe, so that their order shows."""
        result = subprocess.run(config.command(["--dll", STAND_IN] + args), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=config.timeout)
        return result.returncode, result.stdout

    def assertRowShows(self, row, status_line, device_id=1):
        """The row holds what its status line printed."""
        mm, raw, speed, current, status = STATUS_LINE.fullmatch(status_line).groups()
        self.assertEqual((row["id"], row["position_mm"], row["position_raw"], row["speed"], row["current_ma"],
                          row["status"]), (str(device_id), mm, raw, speed, current, status), row)

    def assertRowsWellFormed(self, rows):
        """Every column is what it claims to be, and the times run on."""
        for row in rows:
            self.assertEqual(row["position_mm"], "%.3f" % (int(row["position_raw"]) * 30 / 4095), row)
            self.assertAlmostEqual(float(row["speed_mm_s"]), float(row["speed"]) * 30, delta=0.0015, msg=row)
            self.assertRegex(row["time_utc"], TIME_UTC)
            self.assertRegex(row["elapsed_s"], r"\A\d+\.\d{6}\Z")
            self.assertRegex(row["status"], r"\A0x[0-9A-F]{2}\Z")
        self.assertEqual(rows[0]["elapsed_s"], "0.000000")
        elapsed = [float(row["elapsed_s"]) for row in rows]
        self.assertEqual(elapsed, sorted(set(elapsed)), "elapsed_s does not increase")
        # The wall-clock times run as the elapsed seconds do (both are taken at each query's start).
        first = utc(rows[0]["time_utc"])
        for row, since in zip(rows, elapsed):
            self.assertAlmostEqual(utc(row["time_utc"]) - first, since, delta=0.01, msg=row)

    def assertCsvMatchesStatusLines(self, rows, status_lines, device_id=1):
        self.assertEqual(len(rows), len(status_lines))
        for row, line in zip(rows, status_lines):
            self.assertRowShows(row, line, device_id)
        self.assertRowsWellFormed(rows)


# ---------------------------------------------------------------------------


class Trace(RecordingCase):
    def check_trace(self, lines, frames, interface, started, ended):
        self.assertEqual([line[2] for line in lines], frames)
        self.assertEqual({line[1] for line in lines}, {interface})
        times = [line[0] for line in lines]
        self.assertEqual(times, sorted(times), "the times go back")
        self.assertGreaterEqual(times[0], (started - 1) * 1e6)
        self.assertLessEqual(times[-1], (ended + 1) * 1e6)

    @unittest.skipUnless(can, NO_PYTHON_CAN)
    def test_the_trace_holds_every_frame_sent_and_received_in_order(self):
        cases = TRACED_RUNS + [
            ("a read with a fault code, no foreign frames", "position=100;fault=0x1A", ["read"],
             "位移=0.733 mm（原始值=100） 速度=0.000 行程/s 电流=0 mA 状态码=0x1A\n",
             ["001#A0", status_reply(1, position=100, status=0x1A)]),
        ]
        for name, settings, args, out, frames in cases:
            with self.subTest(name):
                trace = self.path(name + ".log")
                self.simulate(settings)
                started = time.time()
                self.assertOutcome(self.run_program(["--trace", trace] + args), 0, out)
                ended = time.time()
                log = self.log()
                self.assertTrue(closed_and_unloaded(log), log)
                # what the adapter was given, in the order it was given
                self.assertEqual(requests_of(frames), written_frames(log))

                lines = trace_lines(trace)
                self.check_trace(lines, frames, "pcan0x51", started, ended)

                with can.LogReader(trace) as reader:
                    messages = list(reader)
                self.assertEqual([as_read(m) for m in messages], [read_as_the_tools_do(f) for f in frames])
                self.assertEqual([m.timestamp for m in messages], [line[0] / 1e6 for line in lines])
                self.assertEqual({m.channel for m in messages if not m.is_error_frame}, {"pcan0x51"})

    def test_a_trace_is_appended_to_and_names_its_interface(self):
        trace = self.path("bench.log")
        with open(trace, "w") as f:
            f.write("(1700000000.000000) can0 123#11\n")  # a log from earlier
        self.simulate()
        started = time.time()
        self.assertOutcome(self.run_program(["--trace", trace, "read"]), 0, AT_REST)
        self.assertOutcome(self.run_program(["--channel", "0x5A", "--trace", trace, "clear"]), 0, "清故障指令已发送\n")
        self.assertOutcome(run(["--dry-run", "--trace", trace, "sn"]), 0,
                           "".join("TX ID=0x001 DLC=2 E6 %02X\n" % i for i in range(5)) + "报文预览：未连接硬件，无实际回读\n")
        ended = time.time()
        lines = trace_lines(trace)
        self.assertEqual(lines[0], (1700000000 * 1000000, "can0", "123#11"))
        self.assertEqual([line[1:] for line in lines[1:]],
                         [("pcan0x51", "001#A0"), ("pcan0x51", status_reply(1)), ("pcan0x5a", "001#A5")]
                         + [("dryrun", "001#E6%02X" % i) for i in range(5)])
        times = [line[0] for line in lines[1:]]
        self.assertEqual(times, sorted(times))
        self.assertTrue((started - 1) * 1e6 <= times[0] and times[-1] <= (ended + 1) * 1e6, times)

    def test_a_trace_ends_with_the_frames_before_an_error(self):
        # A drive that never answers: the request is in the trace, nothing else.
        trace = self.path("silent.log")
        self.simulate("silent")
        self.assertOutcome(self.run_program(["--timeout", "0.05", "--trace", trace, "sn"]), 1, "设备 SN：",
                           error("等待回复超时，设备 ID：1"))
        self.assertEqual([line[2] for line in trace_lines(trace)], ["001#E600"])

    def test_a_frame_whose_trace_line_cannot_be_written_is_not_sent(self):
        # A full disk: the first frame's line fails, so neither that frame nor any
        # announcement of it is let out.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for args in (["move-mm", "10"], ["clear"], ["pwm", "100"]):
            with self.subTest(args[0]):
                self.simulate()
                self.assertOutcome(self.run_program(["--trace", "/dev/full"] + args), 1, "",
                                   error("无法写入报文记录文件：/dev/full"))
                self.assertEqual(self.written(), [])
                self.assertClosedAndUnloaded()


# ---------------------------------------------------------------------------
# The trace as PCAN TRC and Vector ASC files


def trc_records(path):
    """A TRC file as (its start, a local time; its records as (direction, offset in ms, the frame in the
    trace's notation)). Every line must be whole, end with CR LF and be numbered in order."""
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    if not text.endswith("\r\n") or text.count("\n") != text.count("\r\n"):
        raise AssertionError("not CR LF lines throughout: %r" % text[-80:])
    start, records = None, []
    for line in text.split("\r\n")[:-1]:
        if line.startswith(";$STARTTIME="):
            start = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=float(line.split("=")[1]))
        if line.startswith(";"):
            continue
        number, offset, kind, bus, ident, direction, reserved, length, *data = line.split()
        if (number, bus, reserved) != (str(len(records) + 1), "1", "-") or kind != "RR" and int(length) != len(data):
            raise AssertionError("not a TRC 2.1 line: %r" % line)
        head = "%0*X#" % (3 if len(ident) == 4 else 8, int(ident, 16) | (0x20000000 if kind == "ER" else 0))
        tail = ("R" + length.replace("0", "")) if kind == "RR" else "".join(data)
        records.append((direction, float(offset), head + tail))
    return start, records


def asc2log(path):
    """The frames and directions can-utils' asc2log makes of an ASC file (error frames keep no details there)."""
    result = subprocess.run(["asc2log", "-I", path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60, check=True)
    return [tuple(line.split()[2:]) for line in result.stdout.decode().splitlines()]


def read_messages(path, **options):
    with can.LogReader(path, **options) as reader:
        return list(reader)


def data_frames(messages):
    return [m for m in messages if not m.is_error_frame]


ASC_ERROR_FRAME = "20000080#0000000000000000"  # what asc2log writes for "ErrorFrame"
# Three runs, not one, give the three files: their frames come at the same steps of each run, give or
# take the scheduling of each (a watch sleeps between its queries), which this bounds well below the
# 20 ms between them.
SAME_STEP = 0.01


@unittest.skipUnless(can, NO_PYTHON_CAN)
class TraceFormats(RecordingCase):
    """--trace FILE.trc writes a PCAN TRC file, FILE.asc a Vector ASC file, in either letter case; both begin
    anew each run and give Tx to the frames the program sent, Rx to those it received."""

    def traced_run(self, name, settings, args, out):
        """Runs the program once per format; returns {extension: (path, start, end)}."""
        runs = {}
        for extension in (".log", ".TRC", ".asc"):
            path = self.path(name + extension)
            if extension != ".log":
                with open(path, "w") as f:
                    f.write(OLD * 100)  # a file of an earlier run, written over
            self.simulate(settings)
            started = time.time()
            self.assertOutcome(self.run_program(["--trace", path] + args), 0, out)
            runs[extension] = (path, started, time.time())
        return runs

    def test_one_run_in_the_three_formats(self):
        for name, settings, args, out, frames in TRACED_RUNS:
            with self.subTest(name):
                runs = self.traced_run(name, settings, args, out)
                (log, _, _), (trc, trc_started, trc_ended), (asc, asc_started, asc_ended) = runs.values()
                sent = [is_request(f) for f in frames]
                self.assertEqual([line[2] for line in trace_lines(log)], frames)

                # The TRC file holds every frame as the candump log does, and its direction.
                start, records = trc_records(trc)
                self.assertEqual([r[2] for r in records], frames)
                self.assertEqual([r[0] for r in records], ["Tx" if s else "Rx" for s in sent])
                self.assertEqual(records[0][1], 0.0)
                self.assertTrue(trc_started - 1 <= start.timestamp() <= trc_ended + 1, start)

                # python-can reads the same data frames from all three, in the same order, with their
                # directions and times.
                tools = [read_as_the_tools_do(f) for f in frames]
                read = {extension: data_frames(read_messages(path)) for extension, (path, _, _) in runs.items()}
                for extension, messages in read.items():
                    self.assertEqual([as_read(m) for m in messages], [f for f in tools if f != "error frame"],
                                     extension)
                    if extension != ".log":  # the candump log has no direction
                        self.assertEqual([not m.is_rx for m in messages],
                                         [s for f, s in zip(tools, sent) if f != "error frame"], extension)
                times = {extension: [m.timestamp - messages[0].timestamp for m in messages]
                         for extension, messages in read.items()}
                for extension in (".TRC", ".asc"):
                    for step, (here, there) in enumerate(zip(times[extension], times[".log"])):
                        self.assertAlmostEqual(here, there, delta=SAME_STEP, msg="%s, frame %d" % (extension, step))

                # The ASC file's date and seconds give the frames' times; its error frames are error frames.
                with open(asc, "rb") as f:
                    text = f.read().decode("ascii")
                self.assertTrue(text.startswith("date ") and text.endswith("\r\nEnd TriggerBlock\r\n"), text[-200:])
                self.assertNotIn(OLD, text)
                every = read_messages(asc, relative_timestamp=False)
                self.assertTrue(asc_started - 1 <= every[0].timestamp <= asc_ended + 1, every[0])
                self.assertEqual([m.is_error_frame for m in every], [f == "error frame" for f in tools])
                if shutil.which("asc2log"):
                    self.assertEqual(asc2log(asc), [(ASC_ERROR_FRAME,) if f == "error frame" else (f, "T" if s else "R")
                                                    for f, s in zip(tools, sent)])

    def test_the_asc_trace_is_closed_however_the_run_ends(self):
        cases = [
            # name, settings, arguments, exit status, stdout, stderr
            ("done", "", ["read"], 0, AT_REST, ""),
            # the request goes out, then the error unwinds the run
            ("an error", "silent", ["--timeout", "0.05", "sn"], 1, "设备 SN：", error("等待回复超时，设备 ID：1")),
        ]
        for name, settings, args, rc, out, err in cases:
            with self.subTest(name):
                path = self.path(name + ".asc")
                self.simulate(settings)
                self.assertOutcome(self.run_program(["--trace", path] + args), rc, out, err)
                self.assertEqual(len(self.assertEndsClosed(path)), 1 if settings else 2)

    @needs_signals
    def test_ctrl_c_closes_the_asc_trace(self):
        path = self.path("stopped.asc")
        self.simulate()
        with Session(["--dll", STAND_IN, "--trace", path, "watch", "--count", "1000000", "--interval", "0.02"]) as session:
            session.wait_for_stdout(AT_REST * 3)
            session.interrupt()
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (130, b""))
        samples = out.decode().splitlines(keepends=True)
        self.assertEqual(len(data_frames(self.assertEndsClosed(path))), 2 * len(samples))

    def test_a_crash_leaves_whole_lines(self):
        if config.launcher:
            self.skipTest("the program runs under a launcher, which a kill would end in its place")
        for extension in (".asc", ".trc"):
            with self.subTest(extension):
                path = self.path("crashed" + extension)
                self.simulate()
                program = self.start(["--trace", path, "watch", "--count", "1000000", "--interval", "0.02"])
                try:
                    for _ in range(3):
                        self.assertEqual(program.stdout.readline().decode(), AT_REST)
                finally:
                    program.kill()
                    program.communicate()
                with open(path, "rb") as f:
                    text = f.read()
                self.assertTrue(text.endswith(b"\r\n"), text[-80:])
                self.assertNotIn(b"End TriggerBlock", text)
                self.assertGreaterEqual(len(read_messages(path)), 6)

    def assertEndsClosed(self, path):
        """The ASC file ends with its one closing line; returns what python-can reads of it."""
        with open(path, "rb") as f:
            text = f.read().decode("ascii")
        self.assertTrue(text.endswith("\r\nEnd TriggerBlock\r\n"), text[-200:])
        self.assertEqual(text.count("End TriggerBlock"), 1)
        return read_messages(path)


class Csv(RecordingCase):
    def test_watch_writes_one_row_per_sample(self):
        cases = [
            # name, settings, arguments before watch's, ID
            ("at rest with a fault code", "position=1234;fault=0x1A", [], 1),
            ("on ID 7", "id=7;position=4095", ["--id", "7"], 7),
        ]
        for name, settings, options, device_id in cases:
            with self.subTest(name):
                path = self.path(name + ".csv")
                self.simulate(settings)
                started = time.time()
                rc, out, err = self.run_program(options + ["watch", "--count", "50", "--interval", "0.02",
                                                           "--csv", path])
                ended = time.time()
                self.assertEqual((rc, err), (0, b""))
                lines = out.decode().splitlines(keepends=True)
                rows = read_csv(path)
                self.assertEqual(len(rows), 50)
                self.assertCsvMatchesStatusLines(rows, lines, device_id)
                self.assertTrue(started - 1 <= utc(rows[0]["time_utc"]) and utc(rows[-1]["time_utc"]) <= ended + 1)

    def test_a_watch_while_the_drive_moves(self):
        # One program run: a slow move, then a watch of 50 samples of it.
        path = self.path("moving.csv")
        self.simulate()
        script = "move-mm 5 --speed 300\nwatch --count 50 --interval 0.02 --csv %s\n" % path
        rc, out, err = self.run_program(["run", "-"], script)
        self.assertEqual((rc, err), (0, b""))
        lines = out.decode().splitlines(keepends=True)
        self.assertEqual(lines[:3], ["[1] move-mm 5 --speed 300\n", "目标已发送：5.004 mm（原始值=683），模式：位置速度电流控制\n",
                                     "[2] watch --count 50 --interval 0.02 --csv %s\n" % path])
        rows = read_csv(path)
        self.assertCsvMatchesStatusLines(rows, lines[3:])
        raw = [int(row["position_raw"]) for row in rows]
        self.assertEqual(raw, sorted(raw, reverse=True))
        self.assertGreater(raw[0], raw[-1], "the drive did not move")
        self.assertTrue(all(row["speed"] == "-0.300" for row in rows if int(row["position_raw"]) > 683), rows)

    def test_each_row_is_stamped_with_the_start_of_its_query(self):
        # A drive that answers 0.3 s after each request: a row's time is when
        # its query's request went out (its line in the trace), never when a
        # reply came. (The reply a query takes may be one to an earlier request:
        # a move's reply is a status reply too.)
        cases = [
            ("watch", ["watch", "--count", "3", "--interval", "0.5"]),
            ("move with wait", ["move-mm", "14.5", "--wait", "10"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                trace, path = self.path(name + ".log"), self.path(name + ".csv")
                self.simulate("delay=300")
                rc, out, err = self.run_program(["--trace", trace] + args + ["--csv", path])
                self.assertEqual((rc, err), (0, b""))
                frames = [(time / 1e6, frame) for time, _, frame in trace_lines(trace)]
                sent = [time for time, frame in frames if frame == "001#A0"]
                first_reply = next(time for time, frame in frames if frame.startswith("101#") and time > sent[0])
                self.assertGreater(first_reply - sent[0], 0.25, "the drive answered too soon to tell")
                rows = read_csv(path)
                self.assertEqual(len(rows), len(sent), frames)
                for row, request in zip(rows, sent):
                    self.assertAlmostEqual(utc(row["time_utc"]), request, delta=0.05, msg=row)

    def test_a_move_with_wait_ends_at_the_target(self):
        path = self.path("move.csv")
        with open(path, "w") as f:
            f.write("an older file\n" * 1000)  # overwritten, not appended to
        self.simulate()
        rc, out, err = self.run_program(["move-mm", "10", "--wait", "10", "--csv", path])
        self.assertEqual((rc, err), (0, b""))
        text = out.decode()
        self.assertTrue(text.startswith(SENT_10), text)
        status_line, arrived = text[len(SENT_10):].splitlines(keepends=True)
        self.assertRegex(arrived, ARRIVED)
        rows = read_csv(path)
        self.assertGreater(len(rows), 2)
        self.assertRowsWellFormed(rows)
        self.assertRowShows(rows[-1], status_line)  # the printed arrival is the last sample
        # one row per query of the wait: every write after the move's
        self.assertEqual(written_frames(self.log())[1:], ["001#A0"] * len(rows))
        self.assertLessEqual(abs(float(rows[-1]["position_mm"]) - 10.0), 0.1)
        self.assertGreater(float(rows[0]["position_mm"]), 10.1)
        mm = [float(row["position_mm"]) for row in rows]
        self.assertEqual(mm, sorted(mm, reverse=True))

    def test_the_files_of_a_dry_run(self):
        # Nothing is sampled; the files are made all the same, before the first frame.
        cases = [
            ("watch", ["watch", "--count", "3"], "TX ID=0x001 DLC=1 A0\n"),
            ("move", ["move-mm", "10", "--wait", "1"],
             "TX ID=0x001 DLC=8 AA 55 05 D0 07 20 03 00\n" + SENT_10 + "TX ID=0x001 DLC=1 A0\n"),
        ]
        for name, args, frames in cases:
            with self.subTest(name):
                csv_path, plot = self.path(name + ".csv"), self.path(name + ".html")
                self.assertOutcome(run(["--dry-run"] + args + ["--csv", csv_path, "--plot", plot]), 0,
                                   frames + "报文预览：未连接硬件，无实际回读\n" + saved(plot))
                self.assertEqual(read_csv(csv_path), [])
                self.assertEqual(plot_points(plot), plot_series(0, name == "move"))


class UnwritablePaths(RecordingCase):
    def test_a_file_that_cannot_be_written_stops_everything(self):
        missing = self.path("no such folder", "file")
        folder = self.directory.name
        trace = "无法写入报文记录文件：%s"
        table = "无法写入 CSV 文件：%s"
        plot = "无法写入曲线文件：%s"
        cases = [
            # name, arguments, message, whether the adapter library is loaded at all
            ("--trace in a missing folder", ["--trace", missing, "read"], trace % missing, False),
            ("--trace on a folder", ["--trace", folder, "watch"], trace % folder, False),
            ("--trace of a dry run", ["--dry-run", "--trace", missing, "clear"], trace % missing, False),
            ("--csv of a watch", ["watch", "--csv", missing], table % missing, True),
            ("--csv on a folder", ["watch", "--count", "2", "--csv", folder], table % folder, True),
            ("--csv of a move", ["move-mm", "10", "--wait", "5", "--csv", missing], table % missing, True),
            ("--plot of a watch", ["watch", "--plot", missing], plot % missing, True),
            ("--plot on a folder", ["watch", "--plot", folder], plot % folder, True),
            ("--plot of a move", ["move-raw", "100", "--wait", "5", "--plot", missing], plot % missing, True),
            ("--csv of a dry-run watch", ["--dry-run", "watch", "--csv", missing], table % missing, False),
            ("--plot of a dry-run move", ["--dry-run", "move-mm", "10", "--wait", "1", "--plot", missing],
             plot % missing, False),
        ]
        for name, args, message, loaded in cases:
            with self.subTest(name):
                self.simulate()
                self.assertOutcome(self.run_program(args), 1, "", error(message))
                if loaded:
                    log = self.log()
                    self.assertEqual(written_frames(log), [], "a frame was sent")
                    self.assertTrue(closed_and_unloaded(log), log)
                else:
                    self.assertFalse(os.path.exists(self.log_path), "the adapter library was loaded")
        self.assertFalse(os.path.exists(os.path.dirname(missing)))

    def test_csv_and_plot_only_on_watch_and_a_move_that_waits(self):
        kept = self.path("kept.csv")
        cases = [
            ["move-mm", "10", "--csv", kept],
            ["move-raw", "100", "--plot", kept],
            ["move-mm", "10", "--wait", "0", "--csv", kept],
            ["move-mm", "10", "--wait", "5", "--wait", "0", "--plot", kept],
        ]
        for args in cases:
            with self.subTest(" ".join(args)):
                self.simulate()
                self.assertOutcome(self.run_program(args), 1, "", ONLY_WATCH_AND_WAIT)
                self.assertFalse(os.path.exists(self.log_path), "the adapter library was loaded")
                self.assertFalse(os.path.exists(kept))

    def test_paths_with_chinese_folder_and_file_names(self):
        # Windows takes them as UTF-16, like --dll.
        folder = self.path("记录 文件")
        os.makedirs(folder)
        trace, table, plot = (os.path.join(folder, name) for name in ("报文.log", "采样.csv", "曲线.html"))
        self.simulate()
        self.assertOutcome(self.run_program(["--trace", trace, "watch", "--count", "2", "--interval", "0.02",
                                             "--csv", table, "--plot", plot]), 0, AT_REST * 2 + saved(plot))
        self.assertEqual(sorted(os.listdir(folder)), sorted(["报文.log", "采样.csv", "曲线.html"]))
        self.assertEqual(len(trace_lines(trace)), 4)
        self.assertEqual(len(read_csv(table)), 2)
        self.assertEqual(plot_points(plot), plot_series(2))


SAME_FILE = "同一个文件不能用于两种记录：%s"
OLD = "old content\n"


class OneFileOneRecord(RecordingCase):
    """Two recordings of one run never go into one file, however it is spelled: such a run is refused
    before the adapter library is loaded, and every file stays as it was (none is made)."""

    def assertRefused(self, args, refused, stdin="", existing=()):
        """A run refused with `refused` as the path: the files named in `existing` keep their content,
        no other file is made, and nothing reached the adapter or, in a dry run, the preview."""
        for name in existing:
            with open(self.path(name), "w") as f:
                f.write(OLD)
        self.simulate()
        outcome = self.run_here(args, stdin)
        left = self.files()
        for name in left:
            os.remove(self.path(name))
        self.assertOutcome(outcome, 1, "", error(SAME_FILE % refused))
        self.assertFalse(os.path.exists(self.log_path), "the adapter library was loaded")
        self.assertEqual(left, {name: OLD for name in existing})

    def test_two_options_naming_one_file(self):
        os.mkdir(self.path("sub"))
        absolute = self.path("x.csv")
        watch = ["watch", "--count", "2", "--interval", "0.02"]
        move = ["move-mm", "10", "--wait", "5"]
        cases = [
            # name, arguments, the path named in the refusal
            ("--trace and --csv", ["--trace", "x.csv"] + watch + ["--csv", "x.csv"], "x.csv"),
            ("--csv and --plot", watch + ["--csv", "x.csv", "--plot", "x.csv"], "x.csv"),
            ("--trace and --plot of a move", ["--trace", "x.csv"] + move + ["--plot", "x.csv"], "x.csv"),
            ("all three: the second names it", ["--trace", "x.csv"] + watch + ["--csv", "x.csv", "--plot", "x.csv"],
             "x.csv"),
            ("two spellings", watch + ["--csv", "x.csv", "--plot", "./sub/../x.csv"], "./sub/../x.csv"),
            ("two spellings, --trace first", ["--trace", "./sub/../x.csv"] + move + ["--csv", "x.csv"], "x.csv"),
            ("an absolute and a relative path", watch + ["--csv", absolute, "--plot", "x.csv"], "x.csv"),
            ("a dry run previews nothing", ["--dry-run", "--trace", "x.csv"] + watch + ["--csv", "./x.csv"],
             "./x.csv"),
        ]
        for name, args, refused in cases:
            for existing in [(), ("x.csv",)]:
                with self.subTest(name, existing=existing):
                    self.assertRefused(args, refused, existing=existing)

    def test_a_hard_link_is_the_file_it_links(self):
        with open(self.path("x.csv"), "w") as f:
            f.write(OLD)
        os.link(self.path("x.csv"), self.path("link.html"))
        self.assertRefused(["--trace", "x.csv", "watch", "--plot", "link.html"], "link.html",
                           existing=("x.csv", "link.html"))

    def test_every_line_of_a_script_records_into_files_of_its_own(self):
        cases = [
            # name, connection options, script, the path named in the refusal, the file it names
            ("two lines with one --csv", [], "watch --count 1 --csv a.csv\nread\nwatch --count 1 --csv ./a.csv\n",
             "./a.csv", "a.csv"),
            ("a line's --csv is the --trace", ["--trace", "t.log"], "read\nwatch --count 1 --csv t.log\n", "t.log",
             "t.log"),
            ("a --plot, then a --csv", [], "watch --count 1 --plot a.csv\nmove-mm 10 --wait 5 --csv a.csv\n", "a.csv",
             "a.csv"),
        ]
        for name, options, script, refused, file in cases:
            for existing in [(), (file,)]:
                with self.subTest(name, existing=existing):
                    self.assertRefused(options + ["run", "-"], refused, stdin=script, existing=existing)

    @unittest.skipUnless(os.path.exists("/dev/null"), "no /dev/null")
    def test_a_device_takes_several_recordings(self):
        # /dev/null is no file on disk: nothing to lose there.
        self.simulate()
        self.assertOutcome(self.run_program(["--trace", "/dev/null", "watch", "--count", "2", "--interval", "0.02",
                                             "--csv", "/dev/null", "--plot", "/dev/null"]),
                           0, AT_REST * 2 + saved("/dev/null"))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null was replaced")

    def test_the_menu_refuses_a_command_that_records_into_the_trace(self):
        with open(self.path("script.txt"), "w") as f:
            f.write("watch --count 1 --csv ./t.log\n")
        self.simulate()
        rc, out, err = self.run_here(["--trace", "t.log"], "watch --csv t.log\nrun script.txt\n0\n")
        self.assertOutcome((rc, out, err), 0, opening(dry_run=False) + MENU + CHOICE * 3 + BYE,
                           error(SAME_FILE % "t.log") + error(SAME_FILE % "./t.log"))
        self.assertEqual(written_frames(self.log()), [])
        self.assertEqual(os.path.getsize(self.path("t.log")), 0)


class RefusedCommandsEraseNothing(RecordingCase):
    def test_the_files_of_a_command_refused_for_one_of_them_stay_as_they_were(self):
        missing = self.path("no such folder", "file")
        watch = ["watch", "--count", "2", "--interval", "0.02"]
        move = ["move-mm", "10", "--wait", "5"]
        cases = [
            # name, arguments, message, the files there before, which keep their content
            ("a watch's --plot in a missing folder", watch + ["--csv", "keep.csv", "--plot", missing],
             "无法写入曲线文件：%s" % missing, ["keep.csv"]),
            ("a move's --plot in a missing folder", move + ["--csv", "keep.csv", "--plot", missing],
             "无法写入曲线文件：%s" % missing, ["keep.csv"]),
            ("a new CSV is not left behind", watch + ["--csv", "new.csv", "--plot", missing],
             "无法写入曲线文件：%s" % missing, []),
            ("the plot stays when the CSV fails", watch + ["--csv", missing, "--plot", "keep.html"],
             "无法写入 CSV 文件：%s" % missing, ["keep.html"]),
            ("a --plot on a folder", watch + ["--csv", "keep.csv", "--plot", self.directory.name],
             "无法写入曲线文件：%s" % self.directory.name, ["keep.csv"]),
            # a TRC or ASC trace begins anew only with its first frame
            ("a TRC trace stays", ["--trace", "keep.trc"] + watch + ["--plot", missing],
             "无法写入曲线文件：%s" % missing, ["keep.trc"]),
            ("a new ASC trace is not left behind", ["--trace", "new.asc"] + move + ["--csv", missing],
             "无法写入 CSV 文件：%s" % missing, []),
        ]
        for name, args, message, existing in cases:
            with self.subTest(name):
                for old in existing:
                    with open(self.path(old), "w") as f:
                        f.write(OLD)
                self.simulate()
                self.assertOutcome(self.run_here(args), 1, "", error(message))
                log = self.log()
                self.assertEqual(written_frames(log), [], "a frame was sent")
                self.assertTrue(closed_and_unloaded(log), log)
                self.assertEqual(self.files(), {old: OLD for old in existing})
                for old in existing:
                    os.remove(self.path(old))


class FullDisk(RecordingCase):
    """Recording onto a disk that fills up: the run ends with the one error line of the file that could
    not be written, and a plot on that disk is never left cut off (its path keeps its old content or
    stays free, and no temporary file remains). The disk is a tmpfs of 64 KiB, mounted for the case."""

    ROOM = 4096  # bytes left free: a few dozen lines of a trace or a CSV, less than any plot

    def setUp(self):
        super().setUp()
        if config.launcher:
            self.skipTest("the program runs under a launcher (%s): the disk it writes to may not be the host's tmpfs"
                          % os.path.basename(config.launcher[0]))
        if not hasattr(os, "geteuid") or os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("mounting a tmpfs needs root")
        self.disk = self.path("disk")
        os.mkdir(self.disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.disk], check=True)

    def tearDown(self):
        if os.path.ismount(getattr(self, "disk", "")):
            subprocess.run(["umount", self.disk], check=True)
        super().tearDown()

    def fill(self):
        """Fills the disk, then frees ROOM bytes of it."""
        filler = os.path.join(self.disk, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError as failure:
            if failure.errno != errno.ENOSPC:
                raise
        finally:
            os.ftruncate(fd, os.fstat(fd).st_size - self.ROOM)
            os.close(fd)

    def test_each_recording_file_on_a_full_disk(self):
        trace, table, plot = (os.path.join(self.disk, name) for name in ("run.log", "run.csv", "run.html"))
        endless = ["watch", "--count", "1000000", "--interval", "0.02"]
        cases = [
            # name, arguments, the file whose failure is reported, the plot's content before (None: no file)
            ("the trace", ["--trace", trace] + endless + ["--plot", plot], "无法写入报文记录文件：%s" % trace, "old page"),
            ("the CSV", endless + ["--csv", table, "--plot", plot], "无法写入 CSV 文件：%s" % table, None),
            ("the plot over an old one", ["watch", "--count", "3", "--interval", "0.02", "--plot", plot],
             "无法写入曲线文件：%s" % plot, "old page"),
            ("a new plot", ["watch", "--count", "3", "--interval", "0.02", "--plot", plot],
             "无法写入曲线文件：%s" % plot, None),
        ]
        for name, args, message, old_plot in cases:
            with self.subTest(name):
                for left in os.listdir(self.disk):
                    os.remove(os.path.join(self.disk, left))
                if old_plot is not None:
                    with open(plot, "w") as f:
                        f.write(old_plot)
                self.fill()
                self.simulate()
                rc, out, err = self.run_program(args)
                self.assertBytes(err, error(message), "stderr")
                self.assertEqual(rc, 1)
                lines = out.decode().splitlines(keepends=True)
                self.assertTrue(lines and set(lines) == {AT_REST}, lines[-3:])  # status lines, no plot announced
                self.assertTrue(closed_and_unloaded(self.log()), self.log())
                expected = {"filler", "run.html"} if old_plot is not None else {"filler"}
                expected |= {os.path.basename(path) for path in (trace, table) if path in args}
                self.assertEqual(set(os.listdir(self.disk)), expected)
                if old_plot is not None:
                    with open(plot) as f:
                        self.assertEqual(f.read(), old_plot)


class PlotAfterAnInterruptionOrAnError(RecordingCase):
    @needs_signals
    def test_ctrl_c_during_a_watch_still_writes_the_plot(self):
        table, plot = self.path("run.csv"), self.path("run.html")
        self.simulate()
        with Session(["--dll", STAND_IN, "watch", "--count", "1000000", "--interval", "0.02",
                      "--csv", table, "--plot", plot]) as session:
            session.wait_for_stdout(AT_REST * 3)
            session.interrupt()
            rc, out, err = session.finish()
        self.assertEqual((rc, err), (130, b""))
        text = out.decode()
        self.assertTrue(text.endswith(saved(plot)), text[-300:])
        samples = text[:-len(saved(plot))].splitlines(keepends=True)
        self.assertTrue(len(samples) >= 3 and set(samples) == {AT_REST}, samples[-3:])
        self.assertEqual(len(read_csv(table)), len(samples))
        self.assertEqual(plot_points(plot), plot_series(len(samples)))
        self.assertTrue(closed_and_unloaded(self.log()), self.log())

    def test_an_error_writes_the_plot_before_the_error_line(self):
        timed_out = error("等待回复超时，设备 ID：1")
        cases = [
            # name, settings, arguments, what comes before the announcement, error line,
            # status code of the last sample (None: no sample at all)
            ("a drive that never answers a watch", "silent", ["--timeout", "0.05", "watch"], "", timed_out, None),
            ("a fault during the move", "move_fault=0x20", ["move-mm", "10", "--wait", "10"],
             SENT_10 + "位移=12.505 mm（原始值=1707） 速度=0.000 行程/s 电流=0 mA 状态码=0x20\n",
             error("驱动器报告状态码 0x20，未确认到位（当前 12.505 mm，目标 10.000 mm）"), "0x20"),
            ("a drive that does not get there", "stuck", ["move-mm", "10", "--wait", "0.3"], SENT_10,
             error("未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）"), "0x00"),
        ]
        for name, settings, args, before, message, last_status in cases:
            with self.subTest(name):
                table, plot = self.path(name + ".csv"), self.path(name + ".html")
                self.simulate(settings)
                rc, out = self.run_merged(args + ["--csv", table, "--plot", plot])
                self.assertBytes(out, before + saved(plot) + message, "stdout and stderr")
                self.assertEqual(rc, 1)
                rows = read_csv(table)
                self.assertEqual(rows[-1]["status"] if rows else None, last_status)
                points = plot_points(plot)
                self.assertEqual(set(points), set(plot_series(0, args[0] == "move-mm")))
                for name in points:
                    # a status line is a step: a corner more where the code changes
                    self.assertEqual(points[name], len(rows) + (name == "status" and last_status == "0x20"), name)
                self.assertTrue(closed_and_unloaded(self.log()), self.log())


# ---------------------------------------------------------------------------
# The plot in a real browser

# What the page shows, in its pixels (the window is as tall as the page, so
# page coordinates are the screenshot's): the texts at the top, the boxes of
# the drawn elements, the time ticks of the position chart, and the first and
# last points of each line.
PAGE_FACTS = """(() => {
    const box = element => { if (!element) return null; const r = element.getBoundingClientRect();
        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height}; };
    const text = selector => { const element = document.querySelector(selector); return element ? element.textContent : null; };
    const ends = {};
    for (const line of document.querySelectorAll('polyline')) {
        const count = line.points.numberOfItems;
        const at = i => { const p = new DOMPoint(line.points.getItem(i).x, line.points.getItem(i).y)
            .matrixTransform(line.getScreenCTM()); return [p.x, p.y]; };
        ends[line.id] = count ? [at(0), at(count - 1)] : null;
    }
    return {
        outcome: text('#outcome'), outcome_class: document.querySelector('#outcome').className,
        unit: text('#unit'), when: text('#when'),
        charts: Array.from(document.querySelectorAll('g.chart'), g => g.id),
        position_box: box(document.querySelector('#chart-position .axis')),
        error_band: box(document.querySelector('#chart-error .error-band')),
        target_band: box(document.querySelector('#chart-position .band')),
        move_markers: Array.from(document.querySelectorAll('.marker-move'), box),
        arrival_markers: Array.from(document.querySelectorAll('.marker-arrival'), box),
        settle: box(document.querySelector('#chart-error .settle')),
        position_ticks: Array.from(document.querySelectorAll('#chart-position text.label:not(.time-tick)'),
                                   t => t.textContent),
        status_labels: Array.from(document.querySelectorAll('#chart-status .status-change'), t => t.textContent),
        time_ticks: Array.from(document.querySelectorAll('#chart-position .time-tick'),
                               t => [box(t).left + box(t).width / 2, parseFloat(t.textContent)]),
        texts: Array.from(document.querySelectorAll('svg text'), box).filter(b => b.width > 0),
        ends: ends,
    };
})()"""

BAND_FILL = (202, 231, 202)  # the tolerance band: #2ca02c at 25 % over white
MOVE_MARKER = (0x8E, 0x24, 0xAA)
ARRIVAL_MARKER = (0x00, 0xA6, 0x51)
FAULT_MARK = (0xFF, 0x17, 0x44)
SETTLE_SHADE = (255, 236, 176)  # #ffd54f at 45 % over white
SN = "QXD7-2026-000123"
PAGE_TIME = re.compile(r"时间轴上从 (\d+\.\d{3}) s 到 (\d+\.\d{3}) s")
WHEN = re.compile(r"开始 (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC，本地时间 (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"
                  r"（UTC([+-])(\d\d):(\d\d)）；")


def near(pixel, colour, within=8):
    return all(abs(a - b) <= within for a, b in zip(pixel, colour))


def column_run(rows, x, top, bottom, colour):
    """How many pixels from top to bottom have the colour, in the column of x or one beside it
    (a thin line lands on the pixel it covers most)."""
    span = range(max(0, int(top)), min(len(rows), int(bottom) + 1))
    return max(sum(1 for y in span if near(rows[y][column], colour)) for column in (int(x) - 1, int(x), int(x) + 1))


def count_colour(rows, colour):
    return sum(1 for row in rows for pixel in row if near(pixel, colour, 4))


def overlapping(boxes):
    """The pairs of text boxes that overlap by more than a pixel."""
    found = []
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if min(a["right"], b["right"]) - max(a["left"], b["left"]) > 1 and \
                    min(a["bottom"], b["bottom"]) - max(a["top"], b["top"]) > 1:
                found.append((a, b))
    return found


@unittest.skipUnless(browser_check is not None and shutil.which("chromium"),
                     "no headless chromium here (scripts/setup.sh installs Debian's chromium)")
class PlotInABrowser(RecordingCase):
    """The pages of the ways a command ends, from the program (also the Windows build under Wine),
    opened from their file paths and looked at in their screenshots."""

    def open_page(self, path, move):
        report = browser_check.check_page(path, full_page=True, expressions={"page": PAGE_FACTS})
        self.assertEqual(report.console_errors, [])
        self.assertEqual(report.requests, [])
        page = report.values["page"]
        charts = ["position"] + (["error"] if move else []) + ["speed", "current", "status"]
        self.assertEqual(page["charts"], ["chart-" + name for name in charts])
        self.assertEqual([name for name, _ in report.polylines], charts)
        self.assertEqual(overlapping(page["texts"]), [], "labels overlap")
        rows = report.rows
        if move:
            # the move frame is marked on every chart, at the left edge: time 0
            self.assertEqual(len(page["move_markers"]), len(charts))
            marker = page["move_markers"][0]
            self.assertGreater(column_run(rows, marker["left"] + marker["width"] / 2, marker["top"], marker["bottom"],
                                          MOVE_MARKER), 40, "the move marker is not drawn")
        return report, page

    def assertOutcome_(self, page, text, failed):
        self.assertEqual(page["outcome"], text)
        self.assertEqual(page["outcome_class"], "outcome failed" if failed else "outcome done")

    def assertTimesAgree(self, page, rows, first_after_move):
        """The page's times are the CSV's: from the first sample to the last as elapsed_s counts,
        on the page's own time axis as its ticks read."""
        first, last = map(float, PAGE_TIME.search(page["when"]).groups())
        self.assertAlmostEqual(last - first, float(rows[-1]["elapsed_s"]), delta=0.0015)
        (x0, t0), (x1, t1) = page["time_ticks"][0], page["time_ticks"][-1]
        seconds = lambda x: t0 + (x - x0) * (t1 - t0) / (x1 - x0)
        (start_x, _), (end_x, _) = page["ends"]["position"]
        within = (t1 - t0) / 200 + 0.0005  # half a pixel or so, and the page's 3 decimals
        self.assertAlmostEqual(seconds(start_x), first, delta=within)
        self.assertAlmostEqual(seconds(end_x), last, delta=within)
        if first_after_move:
            self.assertGreaterEqual(first, 0.0)
            self.assertLess(first, 0.5, "the first query long after the move frame")
        else:
            self.assertEqual(first, 0.0)
        when = WHEN.search(page["when"])
        self.assertIsNotNone(when, page["when"])
        shown = datetime.datetime.strptime(when.group(1), "%Y-%m-%d %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
        self.assertLessEqual(abs(shown.timestamp() - utc(rows[0]["time_utc"])), 1.0)
        local = datetime.datetime.strptime(when.group(2), "%Y-%m-%d %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
        offset = (1 if when.group(3) == "+" else -1) * (int(when.group(4)) * 60 + int(when.group(5)))
        self.assertEqual(local - shown, datetime.timedelta(minutes=offset))
        return seconds

    def test_an_arrived_move(self):
        # A 0→15 mm move, tolerance ±0.05 mm, with a record of the run: the unit's SN on the page.
        table, plot, result = self.path("move.csv"), self.path("move.html"), self.path("run.json")
        self.simulate("position=0")
        zone = os.environ.get("TZ")
        os.environ["TZ"] = "CST-8"  # eight hours east of UTC, so that local and UTC differ
        try:
            rc, out, err = self.run_program(["--result", result, "move-mm", "15", "--wait", "10", "--tolerance", "0.05",
                                             "--csv", table, "--plot", plot])
        finally:
            if zone is None:
                del os.environ["TZ"]
            else:
                os.environ["TZ"] = zone
        self.assertEqual((rc, err), (0, b""))
        arrived = out.decode().splitlines()[-2]
        self.assertRegex(arrived + "\n", ARRIVED)
        rows = read_csv(table)
        report, page = self.open_page(plot, move=True)
        self.assertOutcome_(page, arrived, failed=False)
        self.assertEqual(page["unit"], "设备 ID 1，SN %s，版本 QX-D7 FW 2.3.1 HW B 2026-06-18" % SN)
        seconds = self.assertTimesAgree(page, rows, first_after_move=True)
        if not WINDOWS:
            self.assertIn("（UTC+08:00）", page["when"])

        # The band of ±0.05 mm: at least 20 px high, and filled where it is drawn.
        band = page["error_band"]
        self.assertGreaterEqual(band["height"], 20)
        self.assertGreater(band["width"], 600, "the band does not span the chart")
        self.assertGreaterEqual(column_run(report.rows, band["left"] + 10, band["top"], band["bottom"], BAND_FILL),
                                band["height"] - 4)
        # The arrival: one marker per chart at "用时", and the settle stretch shaded from it.
        elapsed = float(re.search(r"用时 (\d+\.\d{3}) 秒", arrived).group(1))
        markers = page["arrival_markers"]
        self.assertEqual(len(markers), 5)
        self.assertAlmostEqual(seconds(markers[0]["left"] + markers[0]["width"] / 2), elapsed, delta=0.01)
        self.assertGreater(column_run(report.rows, markers[1]["left"] + markers[1]["width"] / 2, markers[1]["top"],
                                      markers[1]["bottom"], ARRIVAL_MARKER), 80)
        settle = page["settle"]
        self.assertAlmostEqual(settle["left"], markers[1]["left"] + markers[1]["width"] / 2, delta=1.5)
        self.assertGreater(column_run(report.rows, settle["left"] + settle["width"] / 2, settle["top"],
                                      settle["bottom"], SETTLE_SHADE), 20)
        self.assertEqual(count_colour(report.rows, FAULT_MARK), 0)
        self.assertEqual(page["status_labels"], [])

    def check_failed_move(self, plot, rows, message):
        report, page = self.open_page(plot, move=True)
        self.assertOutcome_(page, message, failed=True)
        self.assertEqual(page["arrival_markers"], [])
        self.assertIsNone(page["settle"])
        self.assertGreaterEqual(page["error_band"]["height"], 20)
        self.assertEqual(page["unit"], "设备 ID 1")  # nothing read of it
        self.assertTimesAgree(page, rows, first_after_move=True)
        return report, page

    def test_a_move_ended_by_a_status_code(self):
        table, plot = self.path("fault.csv"), self.path("fault.html")
        self.simulate("move_fault=0x20")
        rc, out, err = self.run_program(["move-mm", "10", "--wait", "10", "--csv", table, "--plot", plot])
        message = "驱动器报告状态码 0x20，未确认到位（当前 12.505 mm，目标 10.000 mm）"
        self.assertEqual((rc, err.decode()), (1, "错误：" + message + "\n"))
        report, page = self.check_failed_move(plot, read_csv(table), message)
        self.assertEqual(page["status_labels"], ["0x20"])
        self.assertGreater(count_colour(report.rows, FAULT_MARK), 40, "the faulted sample is not marked")

    def test_a_stuck_drive_times_out(self):
        table, plot = self.path("stuck.csv"), self.path("stuck.html")
        self.simulate("stuck")
        rc, out, err = self.run_program(["move-mm", "10", "--wait", "0.3", "--csv", table, "--plot", plot])
        message = "未在等待时间内到达目标位置（当前 15.004 mm，目标 10.000 mm）"
        self.assertEqual((rc, err.decode()), (1, "错误：" + message + "\n"))
        report, page = self.check_failed_move(plot, read_csv(table), message)
        self.assertEqual(page["status_labels"], [])
        self.assertEqual(count_colour(report.rows, FAULT_MARK), 0)

    @needs_signals
    def test_ctrl_c_during_the_wait_of_a_move(self):
        table, plot = self.path("stopped.csv"), self.path("stopped.html")
        self.simulate("stuck")
        with Session(["--dll", STAND_IN, "move-mm", "10", "--wait", "30", "--csv", table, "--plot", plot]) as session:
            session.wait_for_stdout(SENT_10)
            time.sleep(0.2)  # a few samples
            session.interrupt()
            rc, out, err = session.finish()
        self.assertEqual((rc, out.decode(), err), (130, SENT_10 + saved(plot), b""))
        self.check_failed_move(plot, read_csv(table), "已被 Ctrl+C 中断")

    def test_a_watch(self):
        table, plot = self.path("run.csv"), self.path("run.html")
        self.simulate()
        script = "move-mm 5 --speed 300\nwatch --count 200 --interval 0.02 --csv %s --plot %s\n" % (table, plot)
        rc, out, err = self.run_program(["run", "-"], script)
        self.assertEqual((rc, err), (0, b""))
        rows = read_csv(table)
        self.assertEqual(len(rows), 200)
        report, page = self.open_page(plot, move=False)
        self.assertEqual([points for _, points in report.polylines], [200] * 4)
        self.assertOutcome_(page, "共 200 个采样，已完成", failed=False)
        self.assertEqual((page["move_markers"], page["arrival_markers"], page["target_band"]), ([], [], None))
        self.assertTimesAgree(page, rows, first_after_move=False)
        (_, first_y), (_, last_y) = page["ends"]["position"]
        self.assertGreater(last_y - first_y, 100, "the move from 15 to 5 mm is not drawn")

    def test_a_drive_at_rest_at_the_end_of_the_stroke(self):
        # The position axis stays within 0..30 mm; a flat line gets a range of its own.
        plot = self.path("rest.html")
        self.simulate("position=4095")
        self.assertOutcome(self.run_program(["watch", "--count", "3", "--interval", "0.02", "--plot", plot]), 0,
                           AT_REST.replace("15.004", "30.000").replace("2048", "4095") * 3 + saved(plot))
        _, page = self.open_page(plot, move=False)
        ticks = [float(text) for text in page["position_ticks"]]
        self.assertEqual(max(ticks), 30.0)
        self.assertGreaterEqual(len(ticks), 3)

if __name__ == "__main__":
    unittest.main()
