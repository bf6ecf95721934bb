"""An X display, and looking at windows from outside: geometry, properties,
screenshots and pixel colours."""

import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .processes import Scratch, Started, base_environment, read_line, spawn, stop_process, wait_until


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
            self.xvfb = spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                env=base_environment(), stderr=self.scratch.path / "xvfb.log",
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as announced:
            # Xvfb writes the display number it took once it accepts clients.
            self.number = int(read_line(announced, 20, "Xvfb's display number"))

    def _start_openbox(self):
        env = dict(base_environment(), DISPLAY=self.name, HOME=str(self.scratch.path))
        self.openbox = spawn(["openbox", "--sm-disable"], env=env,
                              stderr=self.scratch.path / "openbox.log")
        wait_until(lambda: self.openbox.poll() is not None or "window id" in
                   self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"), 20, "openbox to manage the screen")
        if self.openbox.poll() is not None:
            raise RuntimeError("openbox stopped: " + (self.scratch.path / "openbox.log").read_text())

    def stop(self):
        stop_process(self.openbox)
        self.openbox = None
        stop_process(self.xvfb)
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
