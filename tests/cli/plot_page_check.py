#!/usr/bin/env python3
"""The plot page in a real browser: qxd7_plot_writer writes pages of synthetic
runs, and headless chromium (browser_check.py) opens each from its file path.

    plot_page_check.py --writer build/default/tests/unit/qxd7_plot_writer

Each page must load with no console error and no request of any kind, hold its
charts (a move's five, a watch's four) with as many points as the thinning
leaves, and render to a screenshot that is not blank. A 100,000-sample page
stays under MAX_BYTES, also when the status code changes all along.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import browser_check  # noqa: E402

WRITER = None
MAX_BYTES = 200 * 1000  # the size the README promises for 100,000 samples
MAX_POINTS = 2000  # per series: two per column of the thinned plot
MAX_STATUS_POINTS = 3000  # the status code's step line: a corner more at each change


class PlotPage(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="qxd7_plot_")

    def tearDown(self):
        self.directory.cleanup()

    def write(self, count, *target):
        path = os.path.join(self.directory.name, "run %d.html" % count)  # a blank in the path, too
        result = subprocess.run([WRITER, path, str(count)] + [str(value) for value in target],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        size = int(result.stdout)
        self.assertEqual(size, os.path.getsize(path))
        return path, size

    def check(self, path, move=False):
        report = browser_check.check_page(path)
        self.assertEqual(report.console_errors, [])
        self.assertEqual(report.requests, [])
        self.assertEqual([name for name, _ in report.polylines],
                         ["position"] + (["error"] if move else []) + ["speed", "current", "status"])
        return report

    def test_every_sample_of_a_short_run_is_a_point(self):
        path, _ = self.write(50)
        report = self.check(path)
        self.assertEqual([points for _, points in report.polylines], [50, 50, 50, 50])
        self.assertGreater(report.colours, 3)

    def test_a_long_run_is_thinned_and_stays_small(self):
        path, size = self.write(100000, 15.004, 0.1)
        self.assertLess(size, MAX_BYTES)
        report = self.check(path, move=True)
        for name, points in report.polylines:
            self.assertLessEqual(points, MAX_STATUS_POINTS if name == "status" else MAX_POINTS, name)
            self.assertGreater(points, 500, name)

    def test_a_run_without_samples_still_shows_its_charts(self):
        path, _ = self.write(0)
        report = self.check(path)
        self.assertEqual([points for _, points in report.polylines], [0, 0, 0, 0])

    def test_the_checker_sees_requests_errors_and_blank_pages(self):
        # The checks above are only as good as what the browser check notices.
        path = os.path.join(self.directory.name, "bad.html")
        with open(path, "w", encoding="utf-8") as page:
            page.write('<!DOCTYPE html><html><body><p>x</p><img src="http://192.0.2.1/x.png">'
                       '<svg><polyline id="a" points="0,0 5,5 9,1"/></svg>'
                       '<script>console.error("seen"); throw new Error("thrown");</script></body></html>')
        report = browser_check.check_page(path)
        self.assertIn("http://192.0.2.1/x.png", report.requests)
        self.assertTrue(any("seen" in text for text in report.console_errors), report.console_errors)
        self.assertTrue(any("thrown" in text for text in report.console_errors), report.console_errors)
        self.assertEqual(report.polylines, [("a", 3)])

        blank = os.path.join(self.directory.name, "blank.html")
        with open(blank, "w", encoding="utf-8") as page:
            page.write("<!DOCTYPE html><html><body></body></html>")
        with self.assertRaises(browser_check.BrowserError):
            browser_check.check_page(blank)


def main(argv):
    global WRITER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--writer", required=True, help="path of qxd7_plot_writer")
    options, rest = parser.parse_known_args(argv)
    WRITER = os.path.abspath(options.writer)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
