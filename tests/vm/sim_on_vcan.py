"""Shared by the Python cases that run qxd7_demo against qxd7_sim on vcan0:
a recorder of the frames on an interface and qxd7_sim as a context manager."""

import os
import select
import signal
import socket
import struct
import subprocess
import time

BUILD_DIR = os.environ["BUILD_DIR"]
SIM_BIN = os.environ.get("QXD7_SIM_BIN") or os.path.join(BUILD_DIR, "sim", "qxd7_sim")

CAN_EFF_FLAG = 0x80000000
CAN_RTR_FLAG = 0x40000000
FRAME = struct.Struct("=IB3x8s")


def wire(can_id, dlc, data):
    """A frame in candump's -L notation without the interface: 001#A0."""
    width = 8 if can_id & CAN_EFF_FLAG else 3
    text = "%0*X#" % (width, can_id & 0x1FFFFFFF)
    return text + ("R%d" % dlc if can_id & CAN_RTR_FLAG else data[:dlc].hex().upper())


class Recorder:
    """A raw CAN socket that keeps every frame on the interface."""

    def __init__(self, interface="vcan0"):
        self.sock = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind((interface,))
        self.sock.setblocking(False)
        self.seen = []

    def _pump(self, wait):
        if wait > 0:
            select.select([self.sock], [], [], wait)
        for _ in range(1000):  # bounded: under a flood the queue never runs dry
            try:
                can_id, dlc, data = FRAME.unpack(self.sock.recv(FRAME.size))
            except BlockingIOError:
                return
            self.seen.append(wire(can_id, dlc, data))

    def take(self):
        """Every frame since the last take."""
        self._pump(0)
        frames, self.seen = self.seen, []
        return frames

    def requests(self):
        """The frames since the last take that went to a drive (standard data frames on 0x001..0x07F)."""
        return [f for f in self.take() if len(f.split("#")[0]) == 3 and int(f[:3], 16) < 0x80 and "#R" not in f]

    def wait_for(self, count, frame, timeout=30.0):
        """Waits until `frame` has been seen `count` times since the last take; keeps what it saw."""
        deadline = time.monotonic() + timeout
        while self.seen.count(frame) < count:
            if time.monotonic() > deadline:
                raise AssertionError("saw %d of %d %s" % (self.seen.count(frame), count, frame))
            self._pump(0.05)

    def close(self):
        self.sock.close()


class Sim:
    """qxd7_sim on an interface, running until stop()."""

    def __init__(self, settings="", interface="vcan0", drive_id=1):
        """drive_id: the drives' IDs as the ready line names them, e.g. 1 or "3,7,20"."""
        self.process = subprocess.Popen(
            [SIM_BIN, "--interface", interface, "--settings", settings],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        )
        ready = self.process.stdout.readline()
        expected = ("qxd7_sim: drive ID %s on %s\n" % (drive_id, interface)).encode()
        if ready != expected:
            self.process.kill()
            raise AssertionError("qxd7_sim did not start: %r %r" % (ready, self.process.stderr.read()))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=30)
        if self.process.returncode != 0:
            raise AssertionError("qxd7_sim ended with %d: %r" % (self.process.returncode, err))

    def __enter__(self):
        return self

    def __exit__(self, kind, *rest):
        if kind is None:
            self.stop()
        else:
            self.process.kill()
            self.process.wait()
        return False
