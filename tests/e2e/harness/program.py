"""The program itself, with the test build's automation socket."""

import json
import re
import socket
import subprocess
import threading
import time

from .paths import PROGRAM
from .processes import Scratch, Started, spawn, stop_process, wait_until


# The first line of a report from AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer in a program built with them.
_SANITIZER_REPORT = re.compile(r"^(==\d+==ERROR: \w+Sanitizer|\S+:\d+:\d+: runtime error: )", re.MULTILINE)


def sanitizer_report(stderr):
    """The sanitizer report in a program's standard error, from its first line on; empty if none."""
    found = _SANITIZER_REPORT.search(stderr)
    return stderr[found.start():] if found else ""


class AutomationError(RuntimeError):
    pass


class Automation:
    """Client of the test build's automation socket: newline-delimited JSON over a
    Unix stream socket. {"id", "op": "eval", "view", "script"} evaluates the body
    of an async function in a view; {"id", "op": "windows"} lists the windows.
    """

    def __init__(self, path):
        self.path = str(path)
        self.sock = None
        self.buffer = b""
        self.next_id = 1
        self.lock = threading.Lock()

    def connect(self, timeout=20, alive=lambda: True):
        def attempt():
            if not alive():
                raise RuntimeError("the program ended before its automation socket answered")
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(self.path)
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
                return None
            return sock
        self.sock = wait_until(attempt, timeout, "the automation socket", interval=0.1)
        return self

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None

    def _read_message(self, deadline):
        while b"\n" not in self.buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no answer on the automation socket")
            self.sock.settimeout(remaining)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise TimeoutError("no answer on the automation socket") from None
            if not chunk:
                raise ConnectionError("the automation socket closed")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return json.loads(line)

    def request(self, op, timeout=20, **fields):
        """Sends one request and answers its value; an error reply raises AutomationError."""
        if self.sock is None:
            raise ConnectionError("not connected")
        with self.lock:
            ident = self.next_id
            self.next_id += 1
            message = dict(id=ident, op=op, **fields)
            self.sock.sendall(json.dumps(message).encode() + b"\n")
            deadline = time.monotonic() + timeout
            while True:
                reply = self._read_message(deadline)
                # One request is in flight at a time; a reply without an id is its answer.
                if reply.get("id", ident) == ident:
                    break
        if not reply.get("ok"):
            raise AutomationError(reply.get("error", "unknown error"))
        return reply.get("value")

    def eval(self, view, script, timeout=20):
        """Runs script as the body of an async function in the view; answers its JSON value."""
        return self.request("eval", timeout=timeout, view=view, script=script)

    def windows(self, timeout=20):
        return self.request("windows", timeout=timeout)

    def wait_for(self, view, script, timeout=20):
        """Evaluates script until it answers something truthy (errors count as not yet)."""
        def attempt():
            try:
                return self.eval(view, script, timeout=max(1.0, timeout))
            except AutomationError:
                return None
        return wait_until(attempt, timeout, f"{script!r} in {view}", interval=0.1)


class Program(Started):
    """The built program, started on a display in a scratch home."""

    def __init__(self, display, home, env=None, args=(), program=None, automation=True):
        self.display = display
        self.home = home
        self.extra_env = dict(env or {})
        self.args = list(args)
        self.executable = program or PROGRAM
        if not self.executable:
            raise RuntimeError("FWH_PROGRAM is not set: run the end-to-end tests through CTest")
        self.scratch = Scratch("program")
        self.stderr_path = self.scratch.path / "stderr.log"
        self.stdout_path = self.scratch.path / "stdout.log"
        self.socket_path = self.scratch.path / "automation.sock" if automation else None
        self.process = None
        self.automation = None

    def start(self):
        env = dict(self.home.env, **self.display.env)
        if self.socket_path:
            env["FWH_AUTOMATION_SOCKET"] = str(self.socket_path)
        env.update(self.extra_env)
        # Its own process group, so the web engine's helpers are ended with it.
        self.process = spawn([self.executable, *self.args], env=env,
                              stdout=self.stdout_path, stderr=self.stderr_path,
                              start_new_session=True)
        return self

    def connect(self, timeout=20):
        """The automation client, connected once the program opens its socket."""
        if self.automation is None:
            self.automation = Automation(self.socket_path).connect(timeout, alive=lambda: self.running)
        return self.automation

    def stop(self):
        if self.automation:
            self.automation.close()
            self.automation = None
        if self.process:
            stop_process(self.process, group=True)

    def close(self):
        self.stop()
        report = sanitizer_report(self.stderr())
        self.scratch.cleanup()
        if report:
            raise AssertionError(f"the program reported a fault:\n{report}")

    @property
    def pid(self):
        return self.process.pid

    @property
    def running(self):
        return self.process is not None and self.process.poll() is None

    def exit_code(self, timeout=10):
        """Waits for the program to end; answers its exit code (negative: killed by that signal)."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"the program still runs after {timeout} s") from None

    def stderr(self):
        try:
            return self.stderr_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    # ---- its windows, seen from outside ------------------------------------------------------
    def windows(self, name=None, visible=False):
        return self.display.find_windows(name, pid=self.pid, visible=visible)

    def wait_window(self, name="^Fernwhistle$", timeout=20, visible=False):
        """The first of the program's X windows whose name matches (a regular expression)."""
        return self.display.wait_window(name, timeout, pid=self.pid, visible=visible)

    def geometry(self, window):
        return self.display.geometry(window)

    def wm_name(self, window):
        return self.display.wm_name(window)

    def title(self, window):
        return self.display.title(window)

    def is_mapped(self, window):
        return self.display.is_mapped(window)

    def screenshot(self, path, window=None):
        return self.display.screenshot(path, window)

    def pixel(self, x, y, window=None):
        return self.display.pixel(x, y, window)
