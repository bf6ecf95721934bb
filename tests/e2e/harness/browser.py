"""Debian's Chromium, another real X client, driven over its DevTools pipe."""

import fcntl
import json
import os
import subprocess
import threading

from .processes import Scratch, Started, base_environment, spawn, stop_process, wait_until


CHROMIUM_FLAGS = (
    "--no-sandbox",                  # the tests run as root
    "--no-first-run",
    "--no-default-browser-check",
    "--password-store=basic",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-default-apps",
    "--disable-domain-reliability",
    "--disable-sync",
    "--disable-breakpad",
    "--disable-client-side-phishing-detection",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
    "--no-pings",
    "--metrics-recording-only",
    "--remote-debugging-pipe",
    "--test-type",                   # no warning bar about --no-sandbox
)


class Browser(Started):
    """Chromium showing url, either headless or as an app window on a display.

    The DevTools protocol runs over the pipe Chromium reads on fd 3 and writes
    on fd 4 (NUL-terminated JSON), so no port is opened.
    """

    def __init__(self, url, display=None, home=None, app=True, size=(1280, 800), position=(0, 0),
                 extra_args=()):
        self.url = url
        self.display = display
        self.home = home
        self.app = app
        self.size = size
        self.position = position
        self.extra_args = list(extra_args)
        self.process = None
        self.scratch = None
        self.replies = {}
        self.reply_ready = threading.Condition()
        self.next_id = 1
        self.session = None
        self.reader = None

    def start(self, timeout=30):
        self.scratch = Scratch("chromium")
        env = dict(self.home.env if self.home else base_environment(), HOME=str(self.scratch.path))
        argv = ["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={self.scratch.path / 'profile'}",
                f"--window-size={self.size[0]},{self.size[1]}",
                f"--window-position={self.position[0]},{self.position[1]}", *self.extra_args]
        if self.display is None:
            argv += ["--headless", "--disable-gpu", "--hide-scrollbars"]
        else:
            env.update(self.display.env)
            argv += ["--ozone-platform=x11"]
        argv.append(f"--app={self.url}" if self.app and self.display is not None else self.url)

        # The service's pages are French: no offer to translate them.
        profile = self.scratch.path / "profile" / "Default"
        profile.mkdir(parents=True)
        (profile / "Preferences").write_text(json.dumps({"translate": {"enabled": False}}))

        to_chromium = os.pipe()
        from_chromium = os.pipe()

        def wire_pipes():
            # Duplicated high first, so neither lands on 3 or 4 before both are placed.
            reading = fcntl.fcntl(to_chromium[0], fcntl.F_DUPFD, 10)
            writing = fcntl.fcntl(from_chromium[1], fcntl.F_DUPFD, 10)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        try:
            self.process = spawn(argv, env=env, stderr=self.scratch.path / "stderr.log",
                                  preexec=wire_pipes, close_fds=False, start_new_session=True)
        except BaseException:
            os.close(to_chromium[1])
            os.close(from_chromium[0])
            self.stop()
            raise
        finally:
            os.close(to_chromium[0])
            os.close(from_chromium[1])
        self.commands = os.fdopen(to_chromium[1], "wb", buffering=0)
        self.events = os.fdopen(from_chromium[0], "rb", buffering=0)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        try:
            self._attach(timeout)
        except BaseException:
            self.stop()
            raise
        return self

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = self.events.read(65536)
            except (OSError, ValueError):
                chunk = b""
            if not chunk:
                with self.reply_ready:
                    self.replies[None] = {"error": {"message": "Chromium closed its pipe"}}
                    self.reply_ready.notify_all()
                return
            pending += chunk
            while b"\0" in pending:
                raw, _, pending = pending.partition(b"\0")
                message = json.loads(raw)
                if "id" in message:
                    with self.reply_ready:
                        self.replies[message["id"]] = message
                        self.reply_ready.notify_all()

    def send(self, method, params=None, session=True, timeout=20):
        """One DevTools command; answers its result or raises RuntimeError."""
        with self.reply_ready:
            ident = self.next_id
            self.next_id += 1
        message = {"id": ident, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self.commands.write(json.dumps(message).encode() + b"\0")
        with self.reply_ready:
            if not self.reply_ready.wait_for(lambda: ident in self.replies or None in self.replies, timeout):
                raise TimeoutError(f"Chromium did not answer {method} within {timeout} s")
            reply = self.replies.pop(ident, None) or self.replies[None]
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error'].get('message')}")
        return reply["result"]

    def _attach(self, timeout):
        def page():
            targets = self.send("Target.getTargets", session=False)["targetInfos"]
            return next((t for t in targets if t["type"] == "page"), None)
        target = wait_until(page, timeout, "Chromium's page", interval=0.1)
        self.session = self.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        # The page starts on about:blank before the address given is loaded.
        self.wait_for("location.href !== 'about:blank' && document.readyState === 'complete'", timeout)

    def evaluate(self, expression, timeout=20, user_gesture=False):
        """Evaluates expression in the page (promises awaited); answers its JSON value.
        user_gesture=True lets it do what only a click may, such as window.open."""
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True, "userGesture": user_gesture},
                           timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise RuntimeError(details.get("exception", {}).get("description") or details.get("text"))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20):
        def attempt():
            try:
                return self.evaluate(expression)
            except RuntimeError:
                return None  # e.g. the page is between documents
        return wait_until(attempt, timeout, repr(expression), interval=0.1)

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def stop(self):
        if self.process:
            try:
                if self.process.poll() is None:
                    self.send("Browser.close", session=False, timeout=5)
                    self.process.wait(5)
            except (TimeoutError, RuntimeError, OSError, subprocess.TimeoutExpired):
                pass
            stop_process(self.process, group=True)
            self.process = None
            self.commands.close()
            if self.reader:
                self.reader.join(5)
            self.events.close()
        if self.scratch:
            self.scratch.cleanup()
            self.scratch = None

    @property
    def pid(self):
        return self.process.pid
