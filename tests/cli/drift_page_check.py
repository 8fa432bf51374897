#!/usr/bin/env python3
"""The drift page of a repeat block in a real browser: headless chromium
(browser_check.py) opens it from its file path, and check_drift_page asserts
what a reader must see there.

    from drift_page_check import DriftChart, check_drift_page
    check_drift_page(self, "block.html", [DriftChart("L5.arrival_s", limits=2, failing=True),
                                          DriftChart("L7.current_ma_peak", limits=1)],
                     outcome=("failed", "共 1100 个循环（3 个未通过），已完成"))

The page must load with no console error and no request of any kind, hold one
chart per checked value in the block's order, each titled by its name, with
the value's line, its limits (a filled band between two, a level each), the
failing cycles marked in red, and the fitted straight line with its slope per
1000 cycles in the header; the marks, the fitted line and the value's line
must show in their colours on the screenshot inside the chart. With no value
checked the page says so and has no chart.

Run as a program, it checks pages that qxd7_drift_writer writes of
synthetic blocks:

    drift_page_check.py --writer build/default/tests/unit/qxd7_drift_writer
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

MAX_BYTES = 200 * 1000  # a page of 100,000 cycles of three values
MAX_POINTS = 2000  # per value: two per column of the thinned page
FAIL = (0xff, 0x17, 0x44)
FIT = (0xe6, 0x51, 0x00)

# What the page draws, per chart, in page coordinates.
CHARTS = """Array.from(document.querySelectorAll('g.chart')).map(chart => {
    const box = e => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; };
    const all = selector => Array.from(chart.querySelectorAll(selector));
    const line = chart.querySelector('polyline.series');
    const title = chart.querySelector('text.title');
    const fitNote = chart.querySelector('text.fit-label');
    const dots = all('path.fault').map(p => (p.getAttribute('d').match(/M/g) || []).length);
    return {
        id: chart.id,
        title: title ? title.textContent : '',
        points: line ? line.points.numberOfItems : 0,
        colour: line ? line.getAttribute('stroke') : '',
        line: line ? box(line) : null,
        bands: all('rect.band').map(box),
        limits: all('line.limit').map(box),
        fit: all('line.fit').map(box),
        fitNote: fitNote ? fitNote.textContent : '',
        dots: dots.reduce((a, b) => a + b, 0),
        strips: all('rect.fail-strip').length,
        // The plot area: the value axis and the cycle axis, drawn last of the axis lines.
        plot: (() => {
            const axes = all('line.axis').slice(-2).map(box);
            return axes.length < 2 ? null : [axes[1][0], axes[0][1], axes[1][2], axes[0][3]];
        })(),
    };
})"""


class DriftChart:
    """What one chart must show: limits, the number of limit levels in view (0, 1 or 2); band,
    whether the band between two limits is filled (by default with two levels in view; also with one
    when the other end lies out of view); failing, whether failing cycles are marked (True, False,
    or None: not looked at); min_points, the least number of points of the value's line (0: a chart
    without values, whose line is not looked for on the screen); fit, whether a fitted line is drawn
    (two cycles with a value at least)."""

    def __init__(self, name, limits=0, failing=None, min_points=1, fit=True, band=None):
        self.name = name
        self.limits = limits
        self.band = limits == 2 if band is None else band
        self.failing = failing
        self.min_points = min_points
        self.fit = fit


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def pixels_of(report, colour, box, tolerance=24):
    """How many pixels of the screenshot inside box (left, top, width, height) are near colour."""
    left, top, width, height = (int(round(v)) for v in box)
    count = 0
    for row in report.rows[max(top, 0):min(top + height, len(report.rows))]:
        for pixel in row[max(left, 0):min(left + width, len(row))]:
            if all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)):
                count += 1
    return count


def check_drift_page(test, path, charts, outcome=None):
    """Opens the drift page at path and asserts with test (a unittest.TestCase) that it shows the
    charts (DriftChart each, in order) and, when given, the outcome: (css class "done" or "failed",
    its text). Returns what was seen: a dict per chart (see CHARTS) and the outcome."""
    report = browser_check.check_page(path, full_page=True, expressions={
        "charts": CHARTS,
        "outcome": "[document.querySelector('#outcome').className, document.querySelector('#outcome').textContent]",
        "nothing": "document.querySelector('#nothing-checked') ? "
                   "document.querySelector('#nothing-checked').textContent : null"})
    test.assertEqual(report.console_errors, [], "console errors")
    test.assertEqual(report.requests, [], "requests")
    seen = report.values["charts"]
    if outcome is not None:
        test.assertEqual(report.values["outcome"], ["outcome " + outcome[0], outcome[1]])
    if not charts:
        test.assertEqual(seen, [])
        test.assertEqual(report.values["nothing"], "重复块中没有检查项")
        return {"charts": seen, "outcome": report.values["outcome"]}
    test.assertIsNone(report.values["nothing"])
    test.assertEqual([chart["title"].split("（")[0] for chart in seen], [chart.name for chart in charts],
                     "one chart per checked value, in order")
    for expected, chart in zip(charts, seen):
        def said(what, name=expected.name):
            return "%s: %s" % (name, what)
        test.assertIsNotNone(chart["plot"], said("the axes"))
        test.assertGreaterEqual(chart["points"], expected.min_points, said("the value's line"))
        if expected.min_points > 0:
            # A flat line has a box of no height: a few pixels either side take its stroke in.
            left, top, width, height = chart["line"]
            test.assertGreater(pixels_of(report, hex_colour(chart["colour"]), (left - 3, top - 3, width + 6, height + 6)),
                               0, said("the value's line on the screen"))
        test.assertEqual(len(chart["limits"]), expected.limits, said("the limit levels"))
        test.assertEqual(len(chart["bands"]), 1 if expected.band else 0, said("the band between two limits"))
        for _, _, width, _ in chart["limits"] + chart["bands"]:
            test.assertGreater(width, 100, said("a limit runs across the chart"))
        marks = chart["dots"] + chart["strips"]
        if expected.failing is not None:
            test.assertEqual(marks > 0, expected.failing, said("the failing cycles' marks: %d" % marks))
            test.assertEqual(pixels_of(report, FAIL, chart["plot"], 30) > 0, expected.failing,
                             said("the failing marks on the screen"))
        if expected.fit:
            test.assertEqual(len(chart["fit"]), 1, said("the fitted line"))
            test.assertGreater(chart["fit"][0][2], 100, said("the fitted line runs across the chart"))
            test.assertGreater(pixels_of(report, FIT, chart["plot"], 30), 20, said("the fitted line on the screen"))
            test.assertIn("每 1000 个循环", chart["fitNote"], said("the slope in the header"))
        else:
            test.assertEqual(chart["fit"], [], said("no fitted line"))
    return {"charts": seen, "outcome": report.values["outcome"]}


WRITER = None


class DriftPage(unittest.TestCase):
    """Pages of synthetic blocks (qxd7_drift_writer): an arrival time that crosses its high limit, a
    peak current under a high limit, a position over a low limit measured in every second cycle."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="qxd7_drift_")

    def tearDown(self):
        self.directory.cleanup()

    def write(self, cycles, series):
        path = os.path.join(self.directory.name, "block %d.html" % cycles)  # a blank in the path, too
        result = subprocess.run([WRITER, path, str(cycles), str(series)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        size = int(result.stdout)
        self.assertEqual(size, os.path.getsize(path))
        return path, size

    def test_every_cycle_of_a_short_block_is_a_point(self):
        path, _ = self.write(50, 3)
        seen = check_drift_page(self, path, [DriftChart("L5.arrival_s", limits=2, failing=True, min_points=50),
                                             DriftChart("L7.current_ma_peak", limits=1, failing=True, min_points=50),
                                             DriftChart("L9.position_mm_max", limits=1, failing=True,
                                                        min_points=25)],
                                outcome=("failed", "共 50 个循环（14 个未通过），已完成"))
        self.assertEqual([chart["points"] for chart in seen["charts"]], [50, 50, 25])

    def test_a_long_block_is_thinned_and_stays_small(self):
        path, size = self.write(100000, 3)
        self.assertLess(size, MAX_BYTES)
        seen = check_drift_page(self, path, [DriftChart("L5.arrival_s", limits=2, failing=True, min_points=500),
                                             DriftChart("L7.current_ma_peak", limits=1, failing=True, min_points=500),
                                             DriftChart("L9.position_mm_max", limits=1, failing=True,
                                                        min_points=500)])
        for chart in seen["charts"]:
            self.assertLessEqual(chart["points"], MAX_POINTS, chart["id"])

    def test_a_block_that_checks_nothing_says_so(self):
        path, _ = self.write(5, 0)
        check_drift_page(self, path, [], outcome=("done", "共 5 个循环，已完成"))

    def test_the_check_notices_what_is_missing(self):
        # The checks above are only as good as what check_drift_page notices.
        path, _ = self.write(50, 1)
        with open(path, encoding="utf-8") as page:
            html = page.read()
        expected = [DriftChart("L5.arrival_s", limits=2, failing=True)]
        for name, cut in [("the fitted line", '<line class="fit"'), ("the failing marks", '<path class="fault"'),
                          ("a limit", '<line class="limit"'), ("the band", '<rect class="band"')]:
            with self.subTest(name):
                self.assertIn(cut, html)
                doctored = os.path.join(self.directory.name, "doctored.html")
                with open(doctored, "w", encoding="utf-8") as page:
                    page.write(html.replace(cut, '<desc class="cut"', 1))
                with self.assertRaises(self.failureException):
                    check_drift_page(self, doctored, expected)


def main(argv):
    global WRITER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--writer", required=True, help="path of qxd7_drift_writer")
    options, rest = parser.parse_known_args(argv)
    WRITER = os.path.abspath(options.writer)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
