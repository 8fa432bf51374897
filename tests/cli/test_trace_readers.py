"""can-utils' log2asc on a candump log the program wrote: the ASC file it
makes holds the same frames, as python-can reads them, at the same offsets.
(python-can on all three formats and asc2log on the ASC file are tried in
test_recording.py, canplayer on vcan in the VM.)"""

import os
import shutil
import subprocess
import unittest

from cli_harness import run
from stand_in import STAND_IN, StandInCase

try:
    import can  # python-can, as Debian's python3-can installs it
except ImportError:
    can = None


def frames(path):
    with can.LogReader(path) as reader:
        messages = list(reader)
    start = messages[0].timestamp
    return [(m.arbitration_id, bytes(m.data), m.is_error_frame, round(m.timestamp - start, 6)) for m in messages]


@unittest.skipUnless(can and shutil.which("log2asc"), "needs python-can and can-utils (scripts/setup.sh)")
class Log2Asc(StandInCase):
    def test_the_candump_log_becomes_an_asc_file_of_the_same_frames(self):
        # Foreign frames, a reply of the wrong length and an adapter status message among the replies.
        self.simulate("foreign=4")
        log = os.path.join(self.directory.name, "run.log")
        asc = os.path.join(self.directory.name, "run.asc")
        rc, _, err = run(["--dll", STAND_IN, "--trace", log, "read"])
        self.assertEqual((rc, err), (0, b""))
        subprocess.run(["log2asc", "-I", log, "-O", asc, "pcan0x51"], stdin=subprocess.DEVNULL, timeout=60,
                       check=True)
        logged = frames(log)
        self.assertEqual(len(logged), 6, "the request, four foreign frames, the reply")
        self.assertIn(True, [error for _, _, error, _ in logged])
        self.assertEqual(frames(asc), logged)
