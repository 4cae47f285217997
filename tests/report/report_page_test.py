#!/usr/bin/env python3
"""The report page of zorvel-inspect, opened in headless Chromium.

    report_page_test.py INSPECT SAMPLES WORK CASE

CASE is a sample's name (camera, recording, broken, ...), "choices" (the
camera recording with --class and --since), "split-camera" (its parameter
sets in packets of their own before its key frames), "damaged-camera"
(the camera recording with a key frame that does not decode, bytes that are
no packet and a cut end, made here), "documents" (metadata documents whose
text is markup and script, unicode, or megabytes long: shown as text, never
run, and the page stays small), or "errors" (pages that cannot be
written; no browser needed). Each page is checked against what
`zorvel-inspect --summary` says of the same input: the page loads with no
script error, loads nothing from outside, shows the totals and every damage
offset, draws its charts (a screenshot shows coloured lines where the rate
chart stands) and shows the pictures of a camera recording.

Exits 77 (a skip for CTest) with a message when Chromium is missing.
"""
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run_browser(browser, page, work, *arguments):
    """Runs a fresh headless browser on the page; returns its standard output."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--hide-scrollbars", "--window-size=1400,1800", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # the sandbox refuses to run as root
    command += list(arguments) + ["file://" + os.path.abspath(page)]
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    check(result.returncode == 0, "chromium failed: " + result.stderr.decode(errors="replace")[-2000:])
    return result.stdout.decode("utf-8", errors="replace")


class Dom(html.parser.HTMLParser):
    """What the checks read of the dumped DOM."""

    def __init__(self):
        super().__init__()
        self.body = {}
        self.totals = {}
        self.damage_offsets = []
        self.canvases = 0
        self.figures = 0
        self.picture_notes = []
        self.outside = []        # what the page would load from elsewhere
        self.errors_hidden = None
        self.errors_text = ""
        self._total = None
        self._in_errors = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body":
            self.body = a
        if "data-total" in a:
            self._total = a["data-total"]
            self.totals[self._total] = ""
        if "data-damage-offset" in a:
            self.damage_offsets.append(int(a["data-damage-offset"]))
        if "data-picture-offset" in a:
            self.picture_notes.append(int(a["data-picture-offset"]))
        if tag == "canvas":
            self.canvases += 1
        if tag == "figure" and "data-picture-time" in a:
            self.figures += 1
        for key in ("src", "href"):
            value = a.get(key)
            if value is not None and not value.startswith("data:"):
                self.outside.append(tag + " " + key + "=" + value[:80])
        if a.get("id") == "script-errors":
            self.errors_hidden = "hidden" in a
            self._in_errors = True

    def handle_endtag(self, tag):
        if tag == "td":
            self._total = None
        if tag == "pre":
            self._in_errors = False

    def handle_data(self, data):
        if self._total is not None:
            self.totals[self._total] += data
        if self._in_errors:
            self.errors_text += data


def number(text):
    return int(text.replace(",", "").split()[0])


def summary_of(inspect, recording, choices):
    result = subprocess.run([inspect, "--summary"] + choices + [recording], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode, json.loads(result.stdout.decode().strip().splitlines()[-1])


def coloured_pixels(png, rect, work):
    """Pixels of strong colour (not grey, not black or white) inside rect of the screenshot."""
    x, y, w, h = rect
    raw = os.path.join(work, "chart.rgb")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", png, "-vf",
                    "crop=%d:%d:%d:%d" % (w, h, x, y), "-f", "rawvideo", "-pix_fmt", "rgb24", raw], check=True)
    with open(raw, "rb") as f:
        pixels = f.read()
    count = 0
    for at in range(0, len(pixels) - 2, 3):
        r, g, b = pixels[at], pixels[at + 1], pixels[at + 2]
        if max(r, g, b) - min(r, g, b) > 80:
            count += 1
    return count


def packets(data):
    at = 0
    while at + 4 <= len(data):
        size = 4 + struct.unpack(">I", data[at:at + 4])[0]
        yield at, data[at:at + size]
        at += size


def is_key_frame(packet):
    # An IDR slice (NAL type 5) or a sequence parameter set behind a start code.
    for at in range(20, len(packet) - 4):
        if packet[at:at + 3] == b"\x00\x00\x01" and packet[at + 3] & 0x1F in (5, 7):
            return True
    return False


def make_damaged_camera(samples, work):
    """The camera recording with its second key frame's parameter sets overwritten (the frame cannot
    decode), 13 bytes that are no packet in its middle and its last packet cut short."""
    with open(os.path.join(samples, "camera.zpk"), "rb") as f:
        data = f.read()
    pieces = list(packets(data))
    keys = [index for index, (_, packet) in enumerate(pieces) if is_key_frame(packet)]
    check(len(keys) >= 2, "camera.zpk has %d key frames, the test needs two" % len(keys))
    out = bytearray()
    broken_key_offset = None
    for index, (_, packet) in enumerate(pieces):
        packet = bytearray(packet)
        if index == keys[1]:
            broken_key_offset = len(out)
            sps = packet.find(b"\x00\x00\x01\x67")
            pps = packet.find(b"\x00\x00\x01\x68")
            check(sps > 0 and pps > sps, "the second key frame holds no parameter sets")
            for at in range(sps + 4, pps):
                packet[at] = 0xFF
        if index == len(pieces) // 2:
            out += b"\xEE" * 13
        out += packet
    del out[-7:]
    path = os.path.join(work, "damaged-camera.zpk")
    with open(path, "wb") as f:
        f.write(out)
    return path, broken_key_offset


def make_split_camera(samples, work):
    """The camera recording with each key frame's parameter sets (everything before its IDR slice) sent in a
    packet of their own just before it, as some cameras send them."""
    with open(os.path.join(samples, "camera.zpk"), "rb") as f:
        data = f.read()
    out = bytearray()
    split = 0
    for _, packet in packets(data):
        header_length = 20 + 4 * packet[19]
        payload = packet[header_length:]
        idr = -1
        for at in range(len(payload) - 4):
            if payload[at:at + 3] == b"\x00\x00\x01" and payload[at + 3] & 0x1F == 5:
                idr = at - 1 if at > 0 and payload[at - 1] == 0 else at
                break
        if packet[4:8] != b"h264" or idr <= 0:
            out += packet
            continue
        header = packet[4:header_length]
        for part in (payload[:idr], payload[idr:]):
            out += struct.pack(">I", len(header) + len(part)) + header + part
        split += 1
    check(split >= 2, "%d key frames split, the test needs two" % split)
    path = os.path.join(work, "split-camera.zpk")
    with open(path, "wb") as f:
        f.write(out)
    return path


def check_page(inspect, browser, recording, work, expect_pictures, broken_key_offset=None, choices=(), no_notes=False):
    choices = list(choices)
    status, summary = summary_of(inspect, recording, choices)
    page = os.path.join(work, "page.html")
    result = subprocess.run([inspect, "--report", page] + choices + [recording], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == status, "--report exited %d, --summary %d: %s" %
          (result.returncode, status, result.stderr.decode(errors="replace")))
    check(result.stdout == b"", "--report to a file printed on standard output")

    dom = Dom()
    dom.feed(run_browser(browser, page, work, "--dump-dom", "--virtual-time-budget=5000"))
    check(dom.errors_hidden is True and dom.errors_text.strip() == "",
          "script errors: " + dom.errors_text.strip())
    check(dom.body.get("data-ready") == "yes", "the page's script did not run to its end")
    check(not dom.outside, "the page loads from outside: %s" % dom.outside)
    check(dom.canvases >= 2, "%d canvas elements, want the rate chart and the lanes" % dom.canvases)

    # Totals as --summary counts them.
    expected = {"all.packets": summary["packets"], "all.bytes": summary["bytes"],
                "malformed.packets": summary["damage"]["malformed"]["packets"],
                "damaged.packets": summary["damage"]["damaged"]["packets"],
                "skipped.ranges": summary["damage"]["skipped"]["resynchronisations"],
                "skipped.bytes": summary["damage"]["skipped"]["bytes"],
                "truncated": len(summary["damage"]["truncated"]),
                "pauses": summary["pauses"]["count"], "clockJumps": summary["clockJumps"]["count"]}
    for name, tally in summary["byClass"].items():
        expected["class.%s.packets" % name] = tally["packets"]
        expected["class.%s.bytes" % name] = tally["bytes"]
    for code, tally in summary["byCodec"].items():
        expected["codec.%s.packets" % code] = tally["packets"]
        expected["codec.%s.bytes" % code] = tally["bytes"]
    for name, alert in summary["alerts"].items():
        expected["alerts." + name] = alert["packets"]
    for key, value in expected.items():
        check(key in dom.totals, "the page has no total %s" % key)
        check(number(dom.totals[key]) == value, "total %s: page %r, summary %d" % (key, dom.totals[key], value))

    # Every damage offset of the summary is listed.
    damage = summary["damage"]
    offsets = ([r["offset"] for r in damage["skipped"]["ranges"]] + [d["offset"] for d in damage["damaged"]["list"]] +
               [t["offset"] for t in damage["truncated"]])
    missing = sorted(set(offsets) - set(dom.damage_offsets))
    check(not missing, "damage offsets of --summary missing from the page: %s" % missing)
    check(len(dom.damage_offsets) >= len(offsets) + damage["malformed"]["packets"],
          "the page lists %d damage entries, the summary counts more" % len(dom.damage_offsets))

    check(dom.figures == expect_pictures, "%d pictures, want %d" % (dom.figures, expect_pictures))
    if no_notes:
        check(not dom.picture_notes, "key frames without a picture at %s" % dom.picture_notes)
    if broken_key_offset is not None:
        check(broken_key_offset in dom.picture_notes,
              "no note for the key frame at %d that does not decode (notes: %s)" % (broken_key_offset, dom.picture_notes))

    # The charts are drawn: the rate chart's area holds coloured lines.
    rect = [int(v) for v in dom.body.get("data-rate-chart", "0,0,0,0").split(",")]
    check(rect[2] > 100 and rect[3] > 100, "the rate chart has no room: %s" % rect)
    shot = os.path.join(work, "page.png")
    run_browser(browser, page, work, "--screenshot=" + shot, "--virtual-time-budget=5000")
    if summary["bytes"] > 0 and summary["time"]["durationSeconds"] > 0:
        coloured = coloured_pixels(shot, rect, work)
        check(coloured > 100, "the rate chart looks blank: %d coloured pixels" % coloured)


class DevTools:
    """A headless browser driven through the DevTools protocol on a pipe (its file descriptors 3 and 4)."""

    def __init__(self, browser, page, work):
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=work)
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def pipes():
            # Through fresh numbers first: a pipe's end may be 3 or 4 already.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--window-size=1400,1800", "--remote-debugging-pipe", "--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command.append("file://" + os.path.abspath(page))
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=pipes, pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.buffer = b""
        targets = self.call("Target.getTargets")["targetInfos"]
        page_target = [t for t in targets if t["type"] == "page"][0]
        self.session = self.call("Target.attachToTarget", {"targetId": page_target["targetId"], "flatten": True})["sessionId"]

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 16)
                check(chunk, "the browser closed its DevTools pipe")
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(line)
            if reply.get("id") == self.next_id:
                check("error" not in reply, "DevTools %s: %s" % (method, reply.get("error")))
                return reply["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                           self.session)
        check("exceptionDetails" not in result, "script %r failed: %s" % (expression, result.get("exceptionDetails")))
        return result["result"].get("value")

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def check_interaction(browser, page, work):
    """A click on a damage entry brings the axis to it; the wheel zooms; a click on a picture enlarges it."""
    tools = DevTools(browser, page, work)
    try:
        for _ in range(100):
            if tools.evaluate("document.body && document.body.getAttribute('data-ready')") == "yes":
                break
            time.sleep(0.1)
        check(tools.evaluate("window.reportErrors.length") == 0, "script errors: %s" % tools.evaluate("window.reportErrors"))
        whole = tools.evaluate("[window.reportView.min, window.reportView.max]")
        zoomed = tools.evaluate("""(function () {
            var canvas = document.getElementById('rate-chart'), box = canvas.getBoundingClientRect();
            var before = window.reportView.max - window.reportView.min;
            canvas.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: box.left + box.width / 2,
                clientY: box.top + box.height / 2, bubbles: true, cancelable: true}));
            return [before, window.reportView.max - window.reportView.min];
        })()""")
        check(zoomed[1] < zoomed[0], "the wheel did not zoom in: %s" % zoomed)
        tools.evaluate("document.getElementById('rate-chart').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))")
        check(tools.evaluate("[window.reportView.min, window.reportView.max]") == whole,
              "a double click does not show the whole recording again")
        entry = tools.evaluate("""(function () {
            var row = document.querySelector('#damage tbody tr');
            row.click();
            return [Number(row.getAttribute('data-damage-time')), window.reportView.min, window.reportView.max,
                    row.classList.contains('focused')];
        })()""")
        at, low, high, focused = entry
        check(focused, "the damage entry clicked is not marked")
        check(low <= at <= high and high - low < (whole[1] - whole[0]) / 2,
              "after the click the axis shows %s, not the damage at %s (whole: %s)" % ([low, high], at, whole))
        enlarged = tools.evaluate("""(function () {
            var figure = document.querySelector('#pictures figure');
            if (!figure) return null;
            figure.click();
            var box = document.getElementById('enlarged');
            return !box.hidden && box.querySelector('img').naturalWidth > 0 && box.querySelector('img').src === figure.querySelector('img').src;
        })()""")
        check(enlarged is True, "a click on a picture does not enlarge it (%s)" % enlarged)
    finally:
        tools.close()


HOSTILE_TEXTS = ['</script><script>window.hostile = 1</script>', '<img src=x onerror="window.hostile = 2">',
                 '<!--<script>', '<svg onload="window.hostile = 3"></svg>', ']]></x>&amp; "quoted" \'single\' \\',
                 '\u2028\u2029 \U0001F600 \u65e5\u672c \u00e9']


def document_packet(text):
    # A metx packet of the metadata class, at 2023-11-14T22:13:20Z.
    return struct.pack(">I4sBBBBBIHB", 16 + len(text), b"metx", 0, 0, 0x20, 0, 0, 1_700_000_000, 0, 0) + text


def check_documents(inspect, browser, work):
    """Documents are text in the page: markup in them is shown, never run; a long one is cut in the page."""
    recording = os.path.join(work, "documents.zpk")
    huge = b"<b>" + b"x" * (8 << 20) + b"</b>"
    with open(recording, "wb") as f:
        for text in HOSTILE_TEXTS:
            f.write(document_packet(text.encode()))
        for _ in range(3):
            f.write(document_packet(huge))
    page = os.path.join(work, "page.html")
    # However many bytes of a document the lines would show, the page holds a screenful of each.
    result = subprocess.run([inspect, "--report", page, "--document-size", str(64 << 20), recording],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0, "exit %d: %s" % (result.returncode, result.stderr.decode(errors="replace")))
    size = os.path.getsize(page)
    check(size < 2 << 20, "a page of %d bytes for three long documents" % size)
    tools = DevTools(browser, page, work)
    try:
        for _ in range(100):
            if tools.evaluate("document.body && document.body.getAttribute('data-ready')") == "yes":
                break
            time.sleep(0.1)
        check(tools.evaluate("window.reportErrors.length") == 0, "script errors: %s" % tools.evaluate("window.reportErrors"))
        check(tools.evaluate("String(window.hostile)") == "undefined", "a document's text ran as script")
        check(tools.evaluate("document.querySelectorAll('img[onerror], svg').length") == 0, "a document's text became markup")
        shown = tools.evaluate("JSON.parse(document.getElementById('report-data').textContent).documents.shown"
                               ".map(function (d) { return [d.text, d.cut]; })")
        check([s[0] for s in shown[:len(HOSTILE_TEXTS)]] == HOSTILE_TEXTS, "documents' texts changed: %r" % shown[:6])
        check(all(cut and len(text) < 64 << 10 for text, cut in shown[len(HOSTILE_TEXTS):]),
              "long documents not cut in the page: %s" % [(len(t), c) for t, c in shown[len(HOSTILE_TEXTS):]])
    finally:
        tools.close()


def check_errors(inspect, samples, work):
    camera = os.path.join(samples, "camera.zpk")
    cases = [os.path.join(work, "no-such-directory", "page.html"), work]
    for target in cases:
        result = subprocess.run([inspect, "--report", target, camera], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 2, "%s: exit %d, want 2" % (target, result.returncode))
        check(target.encode() in result.stderr, "%s: no message naming it: %r" % (target, result.stderr))
    check(not os.path.exists(cases[0]), "a page appeared under a path that cannot be written")
    # A write that fails after the start leaves nothing under the name, nor a temporary file beside it.
    full = "/dev/full"
    if os.path.exists(full):
        result = subprocess.run([inspect, "--report", full, camera], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 2 and b"/dev/full" in result.stderr, "/dev/full: exit %d" % result.returncode)
        check(os.path.exists(full) and not os.path.isfile(full), "/dev/full was replaced")
    leftovers = [name for name in os.listdir(work) if name.startswith(".")]
    check(not leftovers, "temporary files left: %s" % leftovers)
    # A run ended by a signal leaves a whole page or none, and no temporary file.
    with open(os.path.join(samples, "recording.zpk"), "rb") as f:
        recording = f.read()
    long_input = os.path.join(work, "long.zpk")
    with open(long_input, "wb") as f:
        for _ in range(300):
            f.write(recording)
    target = os.path.join(work, "interrupted", "page.html")
    os.makedirs(os.path.dirname(target))
    for delay in (0.0, 0.02, 0.05, 0.1):
        run = subprocess.Popen([inspect, "--report", target, long_input], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        time.sleep(delay)
        run.terminate()
        run.wait()
        names = os.listdir(os.path.dirname(target))
        check(names in ([], ["page.html"]), "after SIGTERM at %.2f s: %s" % (delay, names))
        if names:
            with open(target, "rb") as f:
                check(f.read().rstrip().endswith(b"</html>"), "a page cut short after SIGTERM")
            os.unlink(target)
    # Usage errors: no page named, or --summary beside it.
    for arguments in (["--report", ""], ["--report", os.path.join(work, "u.html"), "--summary"]):
        result = subprocess.run([inspect] + arguments + [camera], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 2 and result.stderr, "%s: exit %d" % (arguments, result.returncode))
    check(not os.path.exists(os.path.join(work, "u.html")), "a page written despite a usage error")
    # Standard input cannot be read twice.
    result = subprocess.run([inspect, "--report", os.path.join(work, "p.html"), "-"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 2 and b"standard input" in result.stderr, "- as input: exit %d" % result.returncode)
    # Nor can a pipe: refused, where the page's pass would find it empty.
    fifo = os.path.join(work, "camera.fifo")
    os.mkfifo(fifo)
    writer = subprocess.Popen(["sh", "-c", 'exec cat "$1" > "$2"', "sh", camera, fifo])
    try:
        result = subprocess.run([inspect, "--report", os.path.join(work, "f.html"), fifo], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
    finally:
        writer.kill()
        writer.wait()
    check(result.returncode == 2 and fifo.encode() in result.stderr and not os.path.exists(os.path.join(work, "f.html")),
          "a pipe as input: exit %d, %r" % (result.returncode, result.stderr))
    # "-" writes the page to standard output, whole.
    result = subprocess.run([inspect, "--report", "-", camera], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0 and result.stdout.startswith(b"<!DOCTYPE html>") and
          result.stdout.rstrip().endswith(b"</html>"), "--report - did not print the page")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    inspect, samples, work, case = sys.argv[1:]
    work = os.path.join(work, case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if case == "errors":
        check_errors(inspect, samples, work)
        print("ok")
        return 0
    browser = chromium()
    if browser is None:
        print("SKIP: Chromium is not installed (Debian: apt-get install chromium, or tools/install-deps.sh); "
              "the report page is not checked in a browser")
        return SKIP
    if shutil.which("ffmpeg") is None:
        print("SKIP: the ffmpeg command is missing: the screenshot cannot be read")
        return SKIP
    if case == "choices":
        # The camera's audio and metadata after its first second: no pictures, the totals of the same choices.
        check_page(inspect, browser, os.path.join(samples, "camera.zpk"), work, 0,
                   choices=["--class", "audio", "--class", "metadata", "--since", "2023-11-14T22:13:21Z"])
        # The page says which packets it is about, in the times the options take.
        shown = run_browser(browser, os.path.join(work, "page.html"), work, "--dump-dom", "--virtual-time-budget=5000")
        check("class audio, class metadata, since 2023-11-14T22:13:21Z" in shown,
              "the page does not say its choices as given: %r" % shown[shown.find('id="inputs"'):][:200])
    elif case == "split-camera":
        recording = make_split_camera(samples, work)
        check_page(inspect, browser, recording, work, 2, no_notes=True)
    elif case == "documents":
        check_documents(inspect, browser, work)
    elif case == "damaged-camera":
        recording, broken_key = make_damaged_camera(samples, work)
        check_page(inspect, browser, recording, work, 1, broken_key)
        check_interaction(browser, os.path.join(work, "page.html"), work)
    else:
        check_page(inspect, browser, os.path.join(samples, case + ".zpk"), work, 2 if case == "camera" else 0)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
