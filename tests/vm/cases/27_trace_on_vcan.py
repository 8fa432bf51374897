"""--trace FILE on the SocketCAN path, checked with the CAN tools a bench
already has: qxd7_demo against qxd7_sim on vcan0 while candump -L records the
bus (error frames included). The trace must hold exactly the frames candump
saw (the program's own requests and everything that reached it, foreign and
error frames too), in the program's order, each received frame with the time
candump gives it (the kernel's); python-can's candump-log reader (Debian's
python3-can) reads both files alike; and canplayer replays the trace onto
vcan0 as candump records it again. A run traced as a TRC and as an ASC file
holds the same, with the directions and times. A trace of the PCAN path (the
stand-in adapter library, interface "pcan0x51") replays the same way."""

import os
import select
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.environ["SOURCE_DIR"], "tests", "cli"))
import cli_harness  # noqa: E402
from cli_harness import CliTestCase, run  # noqa: E402
from sim_on_vcan import BUILD_DIR, FRAME, Sim  # noqa: E402
from test_recording import (  # noqa: E402
    AT_REST, as_read, can, foreign, is_request, read_as_the_tools_do, read_messages, serial_reply, status_reply,
    trace_lines, trc_records,
)

cli_harness.configure(os.environ["QXD7_DEMO"], timeout=60)

STAND_IN = os.path.join(BUILD_DIR, "sim", "libpcanbasic.so")
CAN_ERR_FLAG = 0x20000000
# A controller problem (CAN_ERR_CRTL, receive warning): an error frame the
# program asks for and then skips, in the form candump writes it.
ERROR_FRAME_ID = CAN_ERR_FLAG | 0x04
ERROR_FRAME_DATA = bytes([0x00, 0x04, 0, 0, 0, 0, 0, 0])
ERROR_FRAME = "20000004#0004000000000000"
MARKER_ID = 0x0FF  # no drive listens to it, and the program is gone when it is sent


def foreign_on_vcan(device_id):
    """The four frames foreign=4 puts before each reply; qxd7_sim sends the one of another kind
    as an extended-identifier frame."""
    return foreign(device_id)[:3] + ["%08X#A077777777777777" % (0x100 + device_id)]


class Candump:
    """candump -L on vcan0 with every data frame and every error frame, read through a pipe."""

    def __init__(self):
        self.process = subprocess.Popen(["candump", "-L", "vcan0,0:0,#FFFFFFFF"], stdout=subprocess.PIPE, bufsize=0)
        self.lines = iter(self.process.stdout.readline, b"")
        self.probe = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
        self.probe.bind(("vcan0",))
        self.marker = 0
        # candump listens once a probe sent now comes back.
        deadline = time.monotonic() + 30
        while not select.select([self.process.stdout], [], [], 0.1)[0]:
            if time.monotonic() > deadline:
                raise AssertionError("candump does not listen")
            self.probe.send(FRAME.pack(MARKER_ID, 1, b"\xFF"))
        self.take()

    def take(self):
        """The lines candump wrote since the last take, without their line feeds; a marker frame ends them."""
        self.marker = (self.marker + 1) % 0xFF
        end = "%03X#%02X" % (MARKER_ID, self.marker)
        self.probe.send(FRAME.pack(MARKER_ID, 1, bytes([self.marker])))
        seen = []
        for line in self.lines:
            text = line.decode().rstrip("\n")
            frame = text.split()[2]
            if frame == end:
                return seen
            if not frame.startswith("%03X#" % MARKER_ID):
                seen.append(text)
        raise AssertionError("candump ended")

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        self.probe.close()


class ErrorFrames:
    """Another node that answers each request to a drive at once with an error frame."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
        self.sock.bind(("vcan0",))
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._answer, daemon=True)
        self.thread.start()

    def _answer(self):
        while not self.stopping.is_set():
            if not select.select([self.sock], [], [], 0.05)[0]:
                continue
            can_id, dlc, data = FRAME.unpack(self.sock.recv(FRAME.size))
            if can_id < 0x80:  # a standard data frame to a drive
                self.sock.send(FRAME.pack(ERROR_FRAME_ID, 8, ERROR_FRAME_DATA))

    def close(self):
        self.stopping.set()
        self.thread.join()
        self.sock.close()


def by_direction(frames):
    """(the requests, everything else), each in its order."""
    return [f for f in frames if is_request(f)], [f for f in frames if not is_request(f)]


def in_sender_order(items):
    """Frames (or (frame, time) pairs) by frame text, each text's in their order. Frames of different
    senders can reach two sockets in different orders (each sender's frames pass the kernel on its own
    CPU); a sender's own keep theirs, and one frame text comes from one sender."""
    return sorted(items, key=lambda item: item[0] if isinstance(item, tuple) else item)


def candump_time(line):
    """The time of a line of candump -L, in µs since the epoch."""
    seconds, fraction = line.split()[0].strip("()").split(".")
    return int(seconds) * 1000000 + int(fraction)


def received(frames, times):
    """The (frame, time) of every frame that is no request, in order."""
    return [(f, t) for f, t in zip(frames, times) if not is_request(f)]


def asc_view(frame):
    """A frame of candump's as python-can reads it from an ASC file: an error frame keeps no details there."""
    head = frame.split("#")[0]
    return "error frame" if len(head) == 8 and int(head, 16) & CAN_ERR_FLAG else frame


def read_back(path):
    """The frames python-can's candump-log reader makes of a log, and their times."""
    with can.LogReader(path) as reader:
        messages = list(reader)
    return [as_read(m) for m in messages], [m.timestamp for m in messages]


@unittest.skipUnless(can, "python-can is not installed (scripts/setup.sh installs python3-can)")
class TraceOnVcan(CliTestCase):
    def setUp(self):
        self.directory = os.environ["CASE_TMP"]
        self.candump = Candump()

    def tearDown(self):
        self.candump.close()
        os.environ.pop("QXD7_SIM", None)

    def replayed(self, trace, assignment):
        """What candump records while canplayer replays the trace."""
        self.candump.take()
        result = subprocess.run(["canplayer", "-s", "1", "-I", trace, assignment], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b""), result.stdout)
        return [line.split(" ", 1)[1] for line in self.candump.take()]

    def check_read_back(self, trace, lines):
        """python-can reads the trace into the frames of its lines, with their times; returns what it read."""
        frames, times = read_back(trace)
        self.assertEqual(times, [line[0] / 1e6 for line in lines])
        self.assertEqual(frames, [read_as_the_tools_do(line[2]) for line in lines])
        return frames

    @staticmethod
    def directions(frames, mixed):
        """The requests in their order, everything else as mixed orders it."""
        requests, others = by_direction(frames)
        return requests, mixed(others)

    def assertSameTimes(self, ours, candumps, what, within_us=10):
        """Each (frame, time in µs) of ours is candump's (frame, time) for the same frame."""
        self.assertEqual([f for f, _ in ours], [f for f, _ in candumps], what)
        for (frame, here), (_, there) in zip(ours, candumps):
            self.assertLessEqual(abs(here - there), within_us, "%s: %s at %d, candump %d" % (what, frame, here, there))

    def check_other_formats(self, name, args, out, senders_interleave=False):
        """The run traced as TRC and as ASC: each file holds the frames candump saw in the program's order,
        requests Tx and the rest Rx, each received frame at candump's time for it. senders_interleave: the
        received frames of several senders are compared in each sender's order only."""
        mixed = in_sender_order if senders_interleave else list
        for extension in (".trc", ".asc"):
            with self.subTest(name + extension):
                path = os.path.join(self.directory, name + extension)
                self.candump.take()
                self.assertOutcome(run(["--interface", "vcan0", "--trace", path] + args), 0, out)
                on_bus = self.candump.take()
                seen = [line.split()[2] for line in on_bus]
                seen_received = received(seen, [candump_time(line) for line in on_bus])
                if extension == ".trc":
                    start, records = trc_records(path)
                    frames = [r[2] for r in records]
                    self.assertEqual(self.directions(frames, mixed), self.directions(seen, mixed))
                    self.assertEqual([r[0] for r in records], ["Tx" if is_request(f) else "Rx" for f in frames])
                    # the start is a local time of 10 decimals of a day: 8.64 µs
                    begin = round(start.timestamp() * 1e6)
                    self.assertSameTimes(mixed(received(frames, [begin + round(r[1] * 1000) for r in records])),
                                         mixed(seen_received), extension, within_us=15)
                else:
                    messages = read_messages(path, relative_timestamp=False)
                    frames = [as_read(m) for m in messages]  # an error frame keeps no details in ASC
                    self.assertEqual(self.directions(frames, mixed),
                                     self.directions([asc_view(f) for f in seen], mixed))
                    self.assertEqual([not m.is_rx for m in messages if not m.is_error_frame],
                                     [is_request(f) for f in frames if f != "error frame"])
                    self.assertSameTimes(mixed(received(frames, [round(m.timestamp * 1e6) for m in messages])),
                                         mixed([(asc_view(f), t) for f, t in seen_received]), extension)

    def test_the_trace_is_the_bus_as_candump_sees_it(self):
        reply = status_reply(1)
        exchange = ["001#A0", ERROR_FRAME] + foreign_on_vcan(1) + [reply]
        groups = [
            # The replies wait long enough for the error frame of each request to come first.
            ("id=1;foreign=4;delay=500", 1, [
                # name, arguments, stdout, the trace in full
                ("read", ["read"], AT_REST, exchange),
                ("sn", ["sn"], "设备 SN：QXD7-2026-000123\n",
                 sum((["001#E6%02X" % i, ERROR_FRAME] + foreign_on_vcan(1) + [serial_reply(i)] for i in range(5)), [])),
                ("watch", ["watch", "--count", "5", "--interval", "0.02"], AT_REST * 5, exchange * 5),
            ]),
            # every request goes out before the first reply is read: the trace's order is not the bus's
            ("id=3,7,20;foreign=4;delay=500", "3,7,20", [
                ("scan", ["--timeout", "2", "scan"],
                 "".join("ID %d：%s" % (i, AT_REST) for i in (3, 7, 20)) + "共发现 3 台设备\n",
                 ["%03X#A0" % i for i in range(1, 128)] + [ERROR_FRAME] * 127
                 + sum((foreign_on_vcan(i) + [status_reply(i)] for i in (3, 7, 20)), [])),
            ]),
        ]
        traces = []
        for settings, ids, rows in groups:
            with Sim(settings, drive_id=ids):
                errors = ErrorFrames()
                try:
                    for name, args, out, frames in rows:
                        with self.subTest(name):
                            trace = os.path.join(self.directory, name + ".log")
                            self.candump.take()
                            self.assertOutcome(run(["--interface", "vcan0", "--trace", trace] + args), 0, out)
                            on_bus = self.candump.take()
                            lines = trace_lines(trace)
                            traced = [line[2] for line in lines]
                            self.assertEqual({line[1] for line in lines}, {"vcan0"})
                            seen = [line.split()[2] for line in on_bus]
                            # each frame written as candump writes it; the requests in the order they went
                            # out, everything the program received in the order it came
                            # (the scan's replies come from three drives and the foreign frames' senders)
                            mixed = in_sender_order if name == "scan" else list
                            self.assertEqual(self.directions(traced, mixed), self.directions(seen, mixed))
                            if name == "scan":
                                self.assertEqual(sorted(traced), sorted(frames))
                            else:
                                self.assertEqual(traced, frames)
                                self.assertEqual(traced, seen)

                            # python-can reads the trace as it reads candump's own log
                            read = self.check_read_back(trace, lines)
                            candump_log = os.path.join(self.directory, name + ".candump.log")
                            with open(candump_log, "w") as f:
                                f.write("".join(line + "\n" for line in on_bus))
                            self.assertEqual(self.directions(read, mixed),
                                             self.directions(read_back(candump_log)[0], mixed))
                            # a received frame is traced with the kernel's time for it, as candump has it
                            self.assertSameTimes(mixed(received(traced, [line[0] for line in lines])),
                                                 mixed(received(seen, [candump_time(line) for line in on_bus])), name)
                            traces.append((trace, traced))
                            self.check_other_formats(name, args, out, senders_interleave=name == "scan")
                finally:
                    errors.close()

        # With the drives gone, canplayer puts each trace back on vcan0, frame for frame.
        for trace, traced in traces:
            with self.subTest("replay " + os.path.basename(trace)):
                self.assertEqual(self.replayed(trace, "vcan0=vcan0"), ["vcan0 " + f for f in traced])

    def test_a_trace_of_the_pcan_path_replays_onto_vcan0(self):
        # The stand-in adapter library: its status messages are written as error frames of class 0x80.
        trace = os.path.join(self.directory, "pcan.log")
        os.environ["QXD7_SIM"] = "foreign=4"
        self.assertOutcome(run(["--dll", STAND_IN, "--trace", trace, "read"]), 0, AT_REST)
        self.assertOutcome(run(["--dll", STAND_IN, "--trace", trace, "watch", "--count", "2", "--interval", "0.02"]),
                           0, AT_REST * 2)
        frames = (["001#A0"] + foreign(1) + [status_reply(1)]) * 3
        lines = trace_lines(trace)
        self.assertEqual([line[1:] for line in lines], [("pcan0x51", f) for f in frames])
        read = self.check_read_back(trace, lines)
        self.assertEqual(read.count("error frame"), 3)
        self.assertEqual(self.replayed(trace, "vcan0=pcan0x51"), ["vcan0 " + f for f in frames])


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
