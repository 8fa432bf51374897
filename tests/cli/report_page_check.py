#!/usr/bin/env python3
"""The report's page in a real browser: qxd7_demo report writes the page of a
synthetic shift, and headless chromium (browser_check.py) opens it from its
file path.

    report_page_check.py --program build/default/qxd7_demo

The page must load with no console error and no request of any kind, and its
drawings must be there on the screenshot: the histogram's bars in their
colour, its limit lines in theirs at the limits' places, the run chart's line
through every record.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import browser_check  # noqa: E402
from test_report import ARRIVAL, MOVE_FAILED, PEAK, record  # noqa: E402

PROGRAM = None
BAR = (0x1f, 0x77, 0xb4)
LIMIT = (0xd3, 0x2f, 0x2f)

BOXES = """JSON.stringify(Array.from(document.querySelectorAll(%r)).map(e => {
    const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; }))"""


class ReportPage(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="qxd7_report_page_")
        folder = self.directory.name
        arrivals = [0.21, 0.25, 0.26, 0.28, 0.29, 0.3, 0.3, 0.31, 0.33, 0.35, 0.38, 0.45, 0.55]
        for i, value in enumerate(arrivals):
            outcome = "FAIL" if value > 0.5 else "PASS"
            content = record("U%d" % (i % 10), i * 7, outcome, values=((ARRIVAL, value), (PEAK, 700 + 9 * i)))
            with open(os.path.join(folder, "r%02d.json" % i), "w", encoding="utf-8") as f:
                json.dump(content, f)
        with open(os.path.join(folder, "r99.json"), "w", encoding="utf-8") as f:
            json.dump(record("U0", 200, "FAIL", failed=MOVE_FAILED), f)
        self.page = os.path.join(folder, "shift report.html")  # a blank in the path, too
        result = subprocess.run([PROGRAM, "report", folder, "--html", self.page], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def tearDown(self):
        self.directory.cleanup()

    def test_loads_alone_and_draws_its_charts(self):
        report = browser_check.check_page(self.page, full_page=True, expressions={
            "bars": BOXES % "#bars-2 rect", "limits": BOXES % "#histogram-2 line.limit",
            "reasons": BOXES % "#reasons rect.reason-bar", "retests": "document.querySelectorAll('#retests tr').length",
            "first_pass": "document.querySelector('#first-pass-yield .figure').textContent",
            "final": "document.querySelector('#final-yield .figure').textContent"})
        self.assertEqual(report.console_errors, [])
        self.assertEqual(report.requests, [])
        self.assertEqual(report.polylines, [("run-1", 13), ("run-2", 13)])
        values = report.values
        # U0..U9 pass first; U2's retest fails, and so does U0's second.
        self.assertEqual((values["first_pass"], values["final"]), ("100.0%", "80.0%"))
        self.assertEqual(values["retests"], 1 + 3)  # a header row, then U0, U1, U2
        self.assertEqual(len(json.loads(values["reasons"])), 2)  # the failed expect, the move
        bars = json.loads(values["bars"])
        limits = json.loads(values["limits"])
        self.assertGreaterEqual(len(bars), 5)
        self.assertEqual(len(limits), 2)

        def pixel(x, y):
            return report.rows[int(y)][int(x)]

        for left, top, width, height in bars:
            self.assertEqual(pixel(left + width / 2, top + height / 2), BAR)
        # The limits 0 and 0.5: lines up the chart, the bars between them but for the one that holds 0.55.
        low, high = sorted(limits)
        for left, top, width, height in (low, high):
            self.assertEqual(pixel(left + width / 2, top + height / 2), LIMIT)
        beyond = [bar for bar in bars if bar[0] + bar[2] > high[0]]
        self.assertEqual(len(beyond), 1)
        self.assertTrue(all(bar[0] > low[0] for bar in bars))


def main():
    global PROGRAM
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="path of the qxd7_demo binary")
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
