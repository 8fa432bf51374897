#!/usr/bin/env python3
"""Opens an HTML file in a real browser, headless, and reports what it saw.

    from browser_check import check_page
    report = check_page("run.html")
    report.console_errors   # console errors and uncaught exceptions, as texts
    report.requests         # every URL the page asked for, the page itself left out
    report.polylines        # [(id, number of points), ...] in document order
    report.screenshot       # PNG bytes of the rendered page
    report.colours          # distinct colours in the screenshot (at most 1000 counted)
    report.rows             # the screenshot's pixels: rows of (r, g, b)
    report.title            # the document's title
    report.values           # {name: value} of the expressions given to check_page

    browser_check.py run.html [--screenshot shot.png]   # prints the report as JSON

Debian's `chromium` is started with a profile of its own in a new temporary
directory and driven over the DevTools protocol on a pipe
(--remote-debugging-pipe: commands on its fd 3, answers on its fd 4, each one
JSON text ended by a NUL byte). Nothing but the standard library is used; the
PNG is decoded here to tell a blank screenshot (one colour) from a drawn one.
check_page raises BrowserError when the browser cannot be started or does not
answer, and when the screenshot is blank.
"""

import argparse
import base64
import fcntl
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path


class BrowserError(Exception):
    pass


class Report:
    def __init__(self):
        self.url = ""
        self.console_errors = []
        self.requests = []
        self.polylines = []
        self.screenshot = b""
        self.width = 0
        self.height = 0
        self.colours = 0
        self.rows = []
        self.title = ""
        self.values = {}

    def as_dict(self):
        return {
            "url": self.url,
            "title": self.title,
            "console_errors": self.console_errors,
            "requests": self.requests,
            "polylines": [{"id": name, "points": points} for name, points in self.polylines],
            "screenshot": {"bytes": len(self.screenshot), "width": self.width, "height": self.height,
                           "colours": self.colours},
        }


def browser_command(profile, program="chromium"):
    words = [
        program,
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",  # a screenshot of the page alone
        "--user-data-dir=" + profile,
        "--remote-debugging-pipe",
    ]
    if os.geteuid() == 0:
        words.append("--no-sandbox")  # the sandbox refuses to run as root
    return words


class DevTools:
    """One browser process and its protocol pipe."""

    def __init__(self, command, timeout):
        self.timeout = timeout
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        # Out of the way of 3 and 4, so that placing them cannot overwrite each other.
        child_in = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_browser_read)
        os.close(from_browser_write)

        def place_pipe():
            os.dup2(child_in, 3)  # dup2 leaves the new descriptors inheritable
            os.dup2(child_out, 4)

        # The browser's own messages go to a file: a pipe nobody reads could fill and stall it.
        self.log = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                            close_fds=False, preexec_fn=place_pipe)
        except OSError as error:
            self.log.close()
            for fd in (child_in, child_out, to_browser_write, from_browser_read):
                os.close(fd)
            raise BrowserError("cannot start %s: %s" % (command[0], error))
        os.close(child_in)
        os.close(child_out)
        self.writer = to_browser_write
        self.reader = from_browser_read
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self.reader], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.reader, 1 << 20)
            if not chunk:
                raise BrowserError("the browser closed its pipe: " + self.stderr_text())
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text.decode("utf-8"))

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode("utf-8") + b"\0"
        while data:
            data = data[os.write(self.writer, data):]
        deadline = time.monotonic() + self.timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError("%s failed: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method, seconds):
        """Collects events until one named method arrives; False when none did in time."""
        if any(event.get("method") == method for event in self.events):
            return True
        deadline = time.monotonic() + seconds
        while True:
            try:
                event = self._read_message(deadline)
            except BrowserError:
                if time.monotonic() >= deadline:
                    return False
                raise
            self.events.append(event)
            if event.get("method") == method:
                return True

    def settle(self, seconds):
        """Collects whatever events come in the next few moments."""
        try:
            self.wait_for("\0never", seconds)
        except BrowserError:
            pass

    def stderr_text(self):
        try:
            self.log.seek(0)
            return self.log.read().decode("utf-8", "replace")[-2000:]
        except (OSError, ValueError):
            return ""

    def close(self):
        try:
            if self.process.poll() is None:
                try:
                    self.call("Browser.close")
                except (BrowserError, OSError):
                    pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        finally:
            for fd in (self.writer, self.reader):
                try:
                    os.close(fd)
                except OSError:
                    pass
            self.log.close()


POLYLINES = """JSON.stringify(Array.from(document.querySelectorAll('polyline'),
    line => [line.id || line.getAttribute('class') || '', line.points.numberOfItems]))"""


def check_page(html_path, width=1000, height=900, timeout=60.0, program="chromium", expressions=None,
               full_page=False):
    """Loads html_path from its file path and returns a Report; see the module's description.
    full_page: the window is made as tall as the page before the expressions and the
    screenshot, so that the screenshot holds all of it and page coordinates are its pixels.
    expressions: {name: JavaScript expression}, each evaluated in the loaded page; its value
    (a JSON value: a string, number, boolean, null, or what JSON.stringify makes of an object
    and then parsed back) lands in report.values[name]."""
    if shutil.which(program) is None:
        raise BrowserError("%s is not installed (scripts/setup.sh installs it)" % program)
    page = Path(html_path).resolve()
    if not page.is_file():
        raise BrowserError("no such file: %s" % page)
    report = Report()
    report.url = page.as_uri()
    profile = tempfile.mkdtemp(prefix="qxd7_browser_")
    browser = None
    try:
        browser = DevTools(browser_command(profile, program), timeout)
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.call(domain + ".enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session=session)
        browser.events.clear()
        browser.call("Page.navigate", {"url": report.url}, session=session)
        if not browser.wait_for("Page.loadEventFired", timeout):
            raise BrowserError("the page did not finish loading")
        browser.settle(0.5)  # late requests and messages
        if full_page:
            # Twice: the first height may still be that of a page narrowed by its scroll bar.
            for _ in range(2):
                tall = browser.call("Page.getLayoutMetrics", session=session)["cssContentSize"]["height"]
                browser.call("Emulation.setDeviceMetricsOverride",
                             {"width": width, "height": max(height, int(tall + 0.999)),
                              "deviceScaleFactor": 1, "mobile": False}, session=session)
                browser.settle(0.2)

        lines = browser.call("Runtime.evaluate", {"expression": POLYLINES, "returnByValue": True}, session=session)
        report.polylines = [tuple(item) for item in json.loads(lines["result"]["value"])]
        title = browser.call("Runtime.evaluate", {"expression": "document.title", "returnByValue": True},
                             session=session)
        report.title = title["result"].get("value", "")
        for name, expression in (expressions or {}).items():
            answer = browser.call("Runtime.evaluate", {"expression": "JSON.stringify(%s)" % expression,
                                                       "returnByValue": True}, session=session)
            if "exceptionDetails" in answer:
                raise BrowserError("%s failed in the page: %s" % (name, answer["exceptionDetails"].get("text", "")))
            value = answer["result"].get("value")
            report.values[name] = None if value is None else json.loads(value)
        shot = browser.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False},
                            session=session)
        report.screenshot = base64.b64decode(shot["data"])
        browser.settle(0.2)

        for event in browser.events:
            method = event.get("method")
            params = event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                report.console_errors.append("exception: " + details.get("exception", {}).get(
                    "description", details.get("text", "")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                report.console_errors.append("console.%s: %s" % (params["type"], " ".join(
                    str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", []))))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                entry = params["entry"]
                report.console_errors.append("%s: %s" % (entry.get("source", "log"), entry.get("text", "")))
            elif method == "Network.requestWillBeSent":
                url = params.get("request", {}).get("url", "")
                if url != report.url:
                    report.requests.append(url)
    finally:
        if browser is not None:
            browser.close()
        shutil.rmtree(profile, ignore_errors=True)

    report.width, report.height, report.rows = png_rows(report.screenshot)
    report.colours = distinct_colours(report.rows)
    if report.colours < 2:
        raise BrowserError("the screenshot is blank (one colour)")
    return report


def distinct_colours(rows, limit=1000):
    """The number of distinct colours of the pixels, up to limit."""
    colours = set()
    for row in rows:
        if len(colours) >= limit:
            break
        colours.update(row)
    return min(len(colours), limit)


def png_rows(png):
    """(width, height, rows) of an 8-bit RGB or RGBA PNG: each row a list of (r, g, b) per pixel."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise BrowserError("the screenshot is not a PNG")
    at = 8
    header = None
    compressed = []
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise BrowserError("the screenshot has no PNG header")
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise BrowserError("unexpected PNG kind: depth %d, colour type %d" % (depth, colour_type))
    pixel = 3 if colour_type == 2 else 4
    stride = width * pixel
    raw = zlib.decompress(b"".join(compressed))
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(pixel, stride):
                row[i] = (row[i] + row[i - pixel]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - pixel] if i >= pixel else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - pixel] if i >= pixel else 0
                b = previous[i]
                c = previous[i - pixel] if i >= pixel else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise BrowserError("unknown PNG filter %d" % kind)
        data = bytes(row)
        rows.append([tuple(data[i:i + 3]) for i in range(0, stride, pixel)])
        previous = row
    return width, height, rows


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page", help="the HTML file")
    parser.add_argument("--screenshot", help="where to save the screenshot (PNG)")
    parser.add_argument("--width", type=int, default=1000, help="the window's width in pixels")
    parser.add_argument("--full-page", action="store_true", help="a window as tall as the page")
    options = parser.parse_args(argv)
    try:
        report = check_page(options.page, width=options.width, full_page=options.full_page)
    except BrowserError as error:
        print("browser_check: %s" % error, file=sys.stderr)
        return 1
    if options.screenshot:
        Path(options.screenshot).write_bytes(report.screenshot)
    print(json.dumps(report.as_dict(), ensure_ascii=False, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
