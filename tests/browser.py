"""Headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe), so that
a test can keep one page open, act in it, wait for what it shows and take screenshots: no port,
no network, nothing installed but Debian's chromium.

    with Browser(chromium, folder) as browser:
        browser.goto(file_url)
        browser.evaluate("document.title")
        shot = browser.screenshot()          # a Pillow RGB image of the window

Every wait has a deadline, and the browser (with all its helpers) is ended on the way out.
"""

import base64
import io
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, chromium, folder, width=1200, height=900, deadline=60):
        self.chromium, self.folder, self.deadline = chromium, folder, deadline
        self.width, self.height = width, height
        self.process = None

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=self.folder)
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()

        def pipes():
            # The browser reads commands on descriptor 3 and writes replies on 4.
            read, write = os.dup(commands_read), os.dup(replies_write)
            os.dup2(read, 3)
            os.dup2(write, 4)

        command = [self.chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
                   "--force-device-scale-factor=1", "--force-color-profile=srgb",
                   "--hide-scrollbars", "--window-size={},{}".format(self.width, self.height)]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        # Its temporary files (a socket's folder that a kill leaves) and its crash reports' folder
        # go in the profile too, not in the user's.
        environment = dict(os.environ, TMPDIR=self.profile, XDG_CONFIG_HOME=self.profile,
                           XDG_CACHE_HOME=self.profile)
        self.process = subprocess.Popen(command + ["about:blank"], preexec_fn=pipes,
                                        close_fds=False, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True, env=environment)
        os.close(commands_read)
        os.close(replies_write)
        self.buffer, self.next_id, self.events = b"", 0, []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        self.call("Page.enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=self.width,
                  height=self.height, deviceScaleFactor=1, mobile=False)
        return self

    def __exit__(self, *_):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        for fd in (self.commands, self.replies):
            os.close(fd)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _message(self, until):
        while b"\0" not in self.buffer:
            left = until - time.monotonic()
            if left <= 0 or not select.select([self.replies], [], [], left)[0]:
                raise BrowserError("no answer from Chromium in time")
            chunk = os.read(self.replies, 1 << 20)
            if not chunk:
                raise BrowserError("Chromium ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(line)

    def call(self, method, session=False, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        until = time.monotonic() + self.deadline
        while True:
            reply = self._message(until)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise BrowserError("{}: {}".format(method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def goto(self, url):
        """Opens url and waits for its load event (images included)."""
        self.events = []
        self.call("Page.navigate", session=True, url=url)
        until = time.monotonic() + self.deadline
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            self.events.append(self._message(until))

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is waited for)."""
        result = self.call("Runtime.evaluate", session=True, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError("{}: {}".format(expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, seconds):
        """Polls expression until it is true; its last value, or None at the deadline."""
        until = time.monotonic() + seconds
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() > until:
                return value or None
            time.sleep(0.05)

    def settle(self):
        """Waits until every image in the page has loaded and two frames were drawn."""
        self.wait_for("[...document.images].every(i => !i.src || i.complete)", self.deadline)
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def screenshot(self):
        from PIL import Image
        data = self.call("Page.captureScreenshot", session=True, format="png")["data"]
        with Image.open(io.BytesIO(base64.b64decode(data))) as shot:
            return shot.convert("RGB")
