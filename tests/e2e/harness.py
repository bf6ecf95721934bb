"""What the end-to-end tests stand on: an X display, a scratch home with its own
session bus and a recording handler for links and files, the demo service, the
program itself (with its automation socket) and, as another real X client,
Debian's Chromium.

Every wait waits for an event or polls at a short interval under a bounded
time-out; every process started here is a direct child that dies with the test
process and is stopped again by the object that started it.
"""

import ctypes
import fcntl
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE_DIR = Path(os.environ.get("FWH_SOURCE_DIR") or HERE.parent.parent)
BUILD_DIR = Path(os.environ["FWH_BUILD_DIR"]) if os.environ.get("FWH_BUILD_DIR") else None
SERVICE_ORIGIN = os.environ.get("FWH_SERVICE_ORIGIN", "http://127.0.0.1:47631")
PROGRAM = os.environ.get("FWH_PROGRAM")
SERVICE_SCRIPT = SOURCE_DIR / "demo" / "service.py"

POLL = 0.05


# ---- small helpers ---------------------------------------------------------------------

def wait_until(predicate, timeout, message="condition", interval=POLL):
    """Polls predicate until it answers something truthy; answers that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {message}")
        time.sleep(interval)


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child between fork and exec: should the test process be
    # killed (a CTest time-out), its X server, bus and programs go with it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _spawn(argv, env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec=None, **options):
    """Starts a child; stdout and stderr may be paths, appended to."""
    def child_setup():
        _die_with_parent()
        if preexec:
            preexec()
    files = []

    def output(target):
        if isinstance(target, Path):
            files.append(open(target, "ab"))
            return files[-1]
        return target
    try:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=output(stdout),
                                stderr=output(stderr), preexec_fn=child_setup, **options)
    finally:
        for file in files:
            file.close()


def _stop(process, timeout=5, group=False):
    """SIGTERM, then SIGKILL after timeout; group=True for a child that leads its own group."""
    if process is None or process.poll() is not None:
        if group and process is not None:
            _kill_group(process.pid, signal.SIGKILL)
        return
    if group:
        _kill_group(process.pid, signal.SIGTERM)
    else:
        process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)
    if group:
        _kill_group(process.pid, signal.SIGKILL)


def _kill_group(pgid, sig):
    try:
        os.killpg(pgid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def _read_line(stream, timeout, what):
    """Reads one line from a pipe within timeout (the child announces readiness so)."""
    fd = stream.fileno()
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 1)
            if not chunk:
                raise RuntimeError(f"{what}: the process closed its output")
            data += chunk
    return data.decode().strip()


def base_environment():
    """The little of the test's own environment that a started program keeps."""
    # The sanitizers' settings reach a program built with them (the test
    # command's sanitizer stage), so their reports land where it looks.
    keep = ("PATH", "LANG", "LC_ALL", "TZ", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
    env = {name: os.environ[name] for name in keep if name in os.environ}
    env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
    env.setdefault("LANG", "C.UTF-8")
    return env


# The first line of a report from AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer in a program built with them.
_SANITIZER_REPORT = re.compile(r"^(==\d+==ERROR: \w+Sanitizer|\S+:\d+:\d+: runtime error: )", re.MULTILINE)


def sanitizer_report(stderr):
    """The sanitizer report in a program's standard error, from its first line on; empty if none."""
    found = _SANITIZER_REPORT.search(stderr)
    return stderr[found.start():] if found else ""


class Started:
    """Something started for a test and ended again: `with X(...) as x` starts
    it and closes it; close() stops it (subclasses add clean-up of their own)."""

    def close(self):
        self.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()


class Scratch:
    """A temporary folder removed again by cleanup()."""

    def __init__(self, prefix):
        self.path = Path(tempfile.mkdtemp(prefix=f"fwh-{prefix}-"))

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ---- images -------------------------------------------------------------------------------

class Image:
    """An RGB image read from a binary PPM (what ImageMagick's import writes as ppm:-)."""

    def __init__(self, data):
        fields = []
        index = 0
        while len(fields) < 4:
            while data[index:index + 1].isspace():
                index += 1
            if data[index:index + 1] == b"#":
                index = data.index(b"\n", index)
                continue
            start = index
            while not data[index:index + 1].isspace():
                index += 1
            fields.append(data[start:index])
        magic, width, height, maximum = fields
        if magic != b"P6" or int(maximum) != 255:
            raise ValueError("not an 8-bit binary PPM")
        self.width, self.height = int(width), int(height)
        self.pixels = data[index + 1:index + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) outside {self.width}x{self.height}")
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])


def hex_colour(rgb):
    return "#%02x%02x%02x" % tuple(rgb)


def _xprop_unquote(text):
    """Undoes xprop's C-like quoting (backslash escapes and octal bytes)."""
    raw = text.encode("utf-8")
    out = bytearray()
    index = 0
    while index < len(raw):
        byte = raw[index]
        if byte == 0x5C and index + 1 < len(raw):
            following = raw[index + 1:index + 4]
            if following[:1].isdigit() and len(following) == 3 and following.isdigit():
                out.append(int(following, 8))
                index += 4
                continue
            out.append({ord("n"): 0x0A, ord("t"): 0x09}.get(raw[index + 1], raw[index + 1]))
            index += 2
            continue
        out.append(byte)
        index += 1
    try:
        return out.decode("utf-8")
    except UnicodeDecodeError:
        return out.decode("latin-1")


# ---- X display ----------------------------------------------------------------------------

@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


class Display(Started):
    """A fresh Xvfb screen (1920x1080x24), optionally with openbox managing it.

    Also the place for looking at windows from outside: xdotool, xprop, xwininfo
    and ImageMagick's import, all run against this display.
    """

    def __init__(self, window_manager=False, screen="1920x1080x24"):
        self.window_manager = window_manager
        self.screen = screen
        self.number = None
        self.xvfb = None
        self.openbox = None
        self.scratch = None

    # ---- life -------------------------------------------------------------------------
    def start(self):
        self.scratch = Scratch("display")
        try:
            self._start_xvfb()
            if self.window_manager:
                self._start_openbox()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = _spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                env=base_environment(), stderr=self.scratch.path / "xvfb.log",
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as announced:
            # Xvfb writes the display number it took once it accepts clients.
            self.number = int(_read_line(announced, 20, "Xvfb's display number"))

    def _start_openbox(self):
        env = dict(base_environment(), DISPLAY=self.name, HOME=str(self.scratch.path))
        self.openbox = _spawn(["openbox", "--sm-disable"], env=env,
                              stderr=self.scratch.path / "openbox.log")
        wait_until(lambda: self.openbox.poll() is not None or "window id" in
                   self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"), 20, "openbox to manage the screen")
        if self.openbox.poll() is not None:
            raise RuntimeError("openbox stopped: " + (self.scratch.path / "openbox.log").read_text())

    def stop(self):
        _stop(self.openbox)
        self.openbox = None
        _stop(self.xvfb)
        self.xvfb = None
        if self.scratch:
            self.scratch.cleanup()

    @property
    def name(self):
        return f":{self.number}"

    @property
    def env(self):
        return {"DISPLAY": self.name}

    # ---- tools --------------------------------------------------------------------------
    def run(self, *argv, check=True, timeout=20):
        env = dict(base_environment(), DISPLAY=self.name)
        result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return result

    def xprop(self, *args):
        return self.run("xprop", *args, check=False).stdout.decode(errors="replace")

    # ---- windows --------------------------------------------------------------------------
    def find_windows(self, name=None, pid=None, visible=False):
        """Window ids (decimal) whose name matches the regular expression name."""
        argv = ["xdotool", "search", "--all"]  # every condition, not any of them
        if visible:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--pid", str(pid)]
        if name is not None:
            argv += ["--name", name]
        elif pid is None:
            argv += ["--name", ""]
        result = self.run(*argv, check=False)
        return [int(line) for line in result.stdout.split()]

    def wait_window(self, name, timeout=20, pid=None, visible=False):
        found = wait_until(lambda: self.find_windows(name, pid, visible), timeout,
                           f"a window named {name!r}" + (" to be visible" if visible else ""), interval=0.1)
        return found[0]

    def geometry(self, window):
        """Position on the screen (absolute, inside any frame) and size of the window."""
        values = {}
        for line in self.run("xwininfo", "-id", str(window)).stdout.decode().splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return Geometry(int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                        int(values["Width"]), int(values["Height"]))

    def _property_text(self, window, prop):
        output = self.xprop("-id", str(window), prop)
        if "=" not in output:
            return None
        value = output.split("=", 1)[1].strip()
        if not (value.startswith('"') and value.endswith('"')):
            return None
        return _xprop_unquote(value[1:-1])

    def wm_name(self, window):
        """The window's WM_NAME, or None."""
        return self._property_text(window, "WM_NAME")

    def title(self, window):
        """The window's UTF-8 title (_NET_WM_NAME), else its WM_NAME."""
        return self._property_text(window, "_NET_WM_NAME") or self.wm_name(window)

    def wm_state(self, window):
        """The _NET_WM_STATE atoms of the window (as set by the window manager)."""
        output = self.xprop("-id", str(window), "_NET_WM_STATE")
        if "=" not in output:
            return set()
        return {atom.strip() for atom in output.split("=", 1)[1].split(",") if atom.strip()}

    def is_mapped(self, window):
        output = self.run("xwininfo", "-id", str(window), check=False).stdout.decode()
        return "Map State: IsViewable" in output

    # ---- pictures ----------------------------------------------------------------------------
    def screenshot(self, path, window=None):
        """A picture of the whole screen, or of one window, written to path."""
        self.run("import", "-window", "root" if window is None else str(window), str(path), timeout=60)
        return Path(path)

    def capture(self, window=None):
        result = self.run("import", "-window", "root" if window is None else str(window), "-depth", "8", "ppm:-", timeout=60)
        return Image(result.stdout)

    def pixel(self, x, y, window=None):
        """RGB colour at (x, y) of the screen, or of the window's own area."""
        return self.capture(window).pixel(x, y)


# ---- scratch home with its own session bus and a recording handler --------------------------

RECORDED_SCHEMES = ("http", "https", "mailto", "tel", "whatsapp")
RECORDED_TYPES = ("application/pdf", "inode/directory", "application/zip", "application/octet-stream")
RECORDER_DESKTOP = "fwh-test-recorder.desktop"
# The environment variables the program sets for itself and its engine.
ENGINE_SETTINGS = ("GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "JSC_numberOfGCMarkers")


class Home(Started):
    """A scratch HOME with XDG folders, user directories and a private D-Bus
    session bus. The default handler for the recorded schemes and file types is
    a script that appends its arguments, one invocation per line, to a log.

    whatsapp=False leaves the "whatsapp" scheme without any handler.
    dark=True makes GTK prefer the dark theme (the system theme being dark).
    """

    def __init__(self, whatsapp=True, dark=False):
        self.schemes = tuple(s for s in RECORDED_SCHEMES if whatsapp or s != "whatsapp")
        self.dark = dark
        self.scratch = None
        self.bus = None
        self.bus_address = None

    def start(self):
        self.scratch = Scratch("home")
        root = self.scratch.path
        self.root = root
        self.home = root / "home"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.config_dirs = root / "xdg-config"
        self.data_dirs = root / "xdg-data"
        self.runtime = root / "runtime"
        self.documents = self.home / "Documents"
        self.downloads = self.home / "Downloads"
        self.opened_log = root / "opened.log"
        self.opened_environment_log = root / "opened-environment.log"
        for folder in (self.config, self.data / "applications", self.cache, self.config_dirs,
                       self.data_dirs, self.documents, self.downloads):
            folder.mkdir(parents=True)
        self.runtime.mkdir(mode=0o700)
        (self.config / "user-dirs.dirs").write_text(
            'XDG_DOCUMENTS_DIR="$HOME/Documents"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        if self.dark:
            (self.config / "gtk-3.0").mkdir()
            (self.config / "gtk-3.0" / "settings.ini").write_text(
                "[Settings]\ngtk-application-prefer-dark-theme=1\n")
        self._install_recorder()
        try:
            self._start_bus()
        except BaseException:
            self.stop()
            raise
        return self

    def _install_recorder(self):
        recorder = self.root / "record-open"
        # Also notes the program's own engine settings, which a launched program must not inherit.
        settings = " ".join(f"{name}=${{{name}-unset}}" for name in ENGINE_SETTINGS)
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.opened_log}"\n'
                            f'echo "{settings}" >> "{self.opened_environment_log}"\n')
        recorder.chmod(0o755)
        types = [f"x-scheme-handler/{scheme}" for scheme in self.schemes] + list(RECORDED_TYPES)
        (self.data / "applications" / RECORDER_DESKTOP).write_text(
            "[Desktop Entry]\nType=Application\nName=Fernwhistle test recorder\n"
            f"Exec={recorder} %u\nMimeType={';'.join(types)};\nNoDisplay=true\n")
        defaults = "".join(f"{kind}={RECORDER_DESKTOP}\n" for kind in types)
        (self.config / "mimeapps.list").write_text("[Default Applications]\n" + defaults)

    def _start_bus(self):
        address = f"unix:path={self.root / 'bus'}"
        self.bus = _spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}",
                           "--print-address=1"],
                          env=self._xdg_env(), stdout=subprocess.PIPE,
                          stderr=self.root / "dbus.log")
        self.bus_address = _read_line(self.bus.stdout, 20, "the session bus address")

    def stop(self):
        if self.bus:
            _stop(self.bus)
            self.bus.stdout.close()
            self.bus = None
        if self.scratch:
            self.scratch.cleanup()

    def _xdg_env(self):
        system_data = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        return dict(
            base_environment(),
            HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.config),
            XDG_DATA_HOME=str(self.data),
            XDG_CACHE_HOME=str(self.cache),
            XDG_CONFIG_DIRS=str(self.config_dirs),
            XDG_DATA_DIRS=f"{self.data_dirs}:{system_data}",
            XDG_RUNTIME_DIR=str(self.runtime),
        )

    @property
    def env(self):
        """The environment of a program started in this home (add a display)."""
        return dict(self._xdg_env(),
                    DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                    NO_AT_BRIDGE="1",
                    GSETTINGS_BACKEND="memory")

    # ---- where the program writes -----------------------------------------------------------
    @property
    def backups(self):
        return self.documents / "Fernwhistle" / "Sauvegardes"

    @property
    def autostart_entries(self):
        """Every log-on start entry in the scratch system and user places."""
        return sorted((self.config_dirs / "autostart").glob("*.desktop")) + \
            sorted((self.config / "autostart").glob("*.desktop"))

    # ---- the recording handler ----------------------------------------------------------------
    def opened(self):
        """What the recording handler was given, one line per launch."""
        try:
            return self.opened_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    def opened_environments(self):
        """The recorded engine settings of each launch of the recording handler."""
        try:
            return self.opened_environment_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_opened(self, predicate, timeout=10):
        """Waits for a launch whose line satisfies predicate; answers that line."""
        def match():
            return next((line for line in self.opened() if predicate(line)), None)
        return wait_until(match, timeout, "the recording handler to be launched")


# ---- the demo service ---------------------------------------------------------------------------

@dataclass
class Request:
    time: float
    method: str
    target: str

    @property
    def path(self):
        return urllib.parse.urlsplit(self.target).path

    @property
    def query(self):
        """The query's pairs as a dict (the first of repeated names)."""
        pairs = urllib.parse.parse_qsl(urllib.parse.urlsplit(self.target).query, keep_blank_values=True)
        result = {}
        for name, value in pairs:
            result.setdefault(name, value)
        return result


class Service(Started):
    """The demo service on the port of FWH_SERVICE_ORIGIN (or the given one).

    Its request log lives as long as this object, across stop() and start().
    """

    def __init__(self, port=None, packages=None, manifest_file=None):
        self.port = port if port is not None else urllib.parse.urlsplit(SERVICE_ORIGIN).port
        self.packages = packages
        self.manifest_file = manifest_file
        self.process = None
        self.scratch = Scratch("service")
        self.log_path = self.scratch.path / "requests.log"
        self.stderr_path = self.scratch.path / "stderr.log"

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    def url(self, path):
        return self.origin + path

    def start(self, timeout=20):
        argv = [sys.executable, str(SERVICE_SCRIPT), "--port", str(self.port), "--log", str(self.log_path)]
        if self.packages:
            argv += ["--packages", str(self.packages)]
        if self.manifest_file:
            argv += ["--manifest-file", str(self.manifest_file)]
        self.process = _spawn(argv, env=base_environment(), stdout=subprocess.PIPE,
                              stderr=self.stderr_path)
        try:
            # The service prints its address once it listens.
            line = _read_line(self.process.stdout, timeout, "the demo service to listen")
        except (TimeoutError, RuntimeError) as error:
            self.stop()
            raise RuntimeError(f"{error}; service stderr: {self.stderr()}") from None
        self.port = int(line.rsplit(":", 1)[1])
        return self

    def stop(self):
        if self.process:
            _stop(self.process)
            self.process.stdout.close()
            self.process = None

    def close(self):
        self.stop()
        self.scratch.cleanup()

    @property
    def running(self):
        return self.process is not None and self.process.poll() is None

    def stderr(self):
        try:
            return self.stderr_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    # ---- the request log -----------------------------------------------------------------------
    def requests(self, since=0):
        """Requests logged so far (from index since), in order."""
        try:
            lines = self.log_path.read_text().splitlines()
        except FileNotFoundError:
            return []
        parsed = []
        for line in lines:
            stamp, method, target = line.split(" ", 2)
            parsed.append(Request(float(stamp), method, target))
        return parsed[since:]

    def mark(self):
        """A position in the log: pass it as since to see only later requests."""
        return len(self.requests())

    def wait_request(self, predicate, timeout=10, since=0):
        """Waits for a logged request satisfying predicate; answers it."""
        def match():
            return next((r for r in self.requests(since) if predicate(r)), None)
        return wait_until(match, timeout, "a matching request at the service")

    # ---- control ------------------------------------------------------------------------------------
    def control(self, setting):
        request = urllib.request.Request(self.url("/__control"), data=json.dumps(setting).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    _NO_BODY = object()

    def set_manifest(self, status=204, body=_NO_BODY):
        """What /desktop/latest.json answers: 204, 404, or 200 with body (JSON value or raw text)."""
        manifest = {"status": status}
        if body is not Service._NO_BODY:
            manifest["body"] = body
        return self.control({"manifest": manifest})


# ---- the program -------------------------------------------------------------------------------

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
        self.process = _spawn([self.executable, *self.args], env=env,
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
            _stop(self.process, group=True)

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


# ---- Debian's Chromium, driven over its DevTools pipe ---------------------------------------------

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
            self.process = _spawn(argv, env=env, stderr=self.scratch.path / "stderr.log",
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
            _stop(self.process, group=True)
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


# ---- one running program for a whole test class ---------------------------------------------------

class ProgramTestCase(unittest.TestCase):
    """A test class whose tests share one program: a display with a window
    manager, a scratch home (home_options), the demo service, and the program
    with its automation client, its content view on the dashboard."""

    home_options = {}

    @classmethod
    def setUpClass(cls):
        cls.display = Display(window_manager=True).start()
        cls.home = Home(**cls.home_options).start()
        cls.service = Service().start()
        cls.program = Program(cls.display, cls.home).start()
        cls.automation = cls.program.connect()

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        cls.service.close()
        cls.home.stop()
        cls.display.stop()

    def show_dashboard(self):
        """The dashboard, freshly loaded."""
        self.automation.eval("content", f"window.__leaving = true; location.replace({self.service.url('/dashboard')!r})")
        self.automation.wait_for("content", "return !window.__leaving && location.pathname === '/dashboard' "
                                 "&& document.readyState === 'complete'", timeout=20)
