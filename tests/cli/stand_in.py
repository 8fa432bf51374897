"""What the cases against the stand-in PCAN-Basic library share: where it is
(QXD7_STAND_IN names it; the cases are skipped without it), a fresh call log
for every simulated run, and what the end of that log shows."""

import os
import subprocess
import tempfile

from cli_harness import CliTestCase, config

STAND_IN = os.environ.get("QXD7_STAND_IN", "")


def closed_and_unloaded(log, initialize=1, uninitialize=1):
    """The end of a call log whose channel was closed as it should be and whose library was freed."""
    lines = log.splitlines()
    return lines[-1] == "unload" and ("initialize=%d uninitialize=%d" % (initialize, uninitialize)) in lines[-2]


class StandInCase(CliTestCase):
    """A case against the stand-in library; simulate() sets the drives and a fresh call log."""

    def setUp(self):
        if not STAND_IN:
            self.skipTest("QXD7_STAND_IN does not name the stand-in adapter library")
        self.directory = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.directory.name, "calls.log")

    def tearDown(self):
        os.environ.pop("QXD7_SIM", None)
        self.directory.cleanup()

    def simulate(self, settings=""):
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        os.environ["QXD7_SIM"] = settings + ";log=" + self.log_path

    def log(self):
        with open(self.log_path, encoding="utf-8") as f:
            return f.read()

    def written(self):
        return [line for line in self.log().splitlines() if line.startswith("write ")]

    def assertClosedAndUnloaded(self, initialize=1, uninitialize=1):
        log = self.log()
        self.assertTrue(closed_and_unloaded(log, initialize, uninitialize), log)

    def start(self, args, **options):
        """Starts the program on the stand-in library and leaves it running."""
        options.setdefault("stdin", subprocess.DEVNULL)
        options.setdefault("stdout", subprocess.PIPE)
        options.setdefault("stderr", subprocess.PIPE)
        return subprocess.Popen(config.command(["--dll", STAND_IN] + args), **options)
