"""The harness itself, against real X clients and real handlers: a display
that comes and goes cleanly, screenshots and pixel colours of a real window
(Debian's Chromium showing the demo dashboard as an app), openbox managing
window states, and the scratch home's session bus and recording handler."""

import os
import struct
import subprocess
import unittest
from pathlib import Path

import harness


def png_size(path):
    data = Path(path).read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", data[16:24])


def process_gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    # A zombie still answers kill(0) until reaped; Popen.wait reaps ours.
    return False


# Points of the dashboard (1280 x 800) in window coordinates.
MAIN_BACKGROUND = (258, 300)     # between the sidebar and the cards
SIDEBAR = (100, 400)
COLOURS = {
    "light": {MAIN_BACKGROUND: "#fdfdfd", SIDEBAR: "#f7f7f8"},
    "dark": {MAIN_BACKGROUND: "#09090b", SIDEBAR: "#0d0d10"},
}


class DisplayLife(unittest.TestCase):
    def test_fresh_screen_then_nothing_left(self):
        with harness.Display() as first, harness.Display() as second:
            self.assertNotEqual(first.name, second.name)
            info = first.run("xdpyinfo").stdout.decode()
            self.assertIn("dimensions:    1920x1080 pixels", info)
            self.assertIn("depth of root window:    24 planes", info)
            xvfb = first.xvfb
            socket_path = Path(f"/tmp/.X11-unix/X{first.number}")
            self.assertTrue(socket_path.exists())
        self.assertIsNotNone(xvfb.returncode)
        self.assertFalse(socket_path.exists())
        self.assertTrue(process_gone(xvfb.pid))

    def test_window_manager_comes_and_goes_with_the_display(self):
        with harness.Display(window_manager=True) as display:
            openbox = display.openbox
            self.assertIn("window id", display.xprop("-root", "_NET_SUPPORTING_WM_CHECK"))
        self.assertIsNotNone(openbox.returncode)
        self.assertTrue(process_gone(openbox.pid))


class RealWindow(unittest.TestCase):
    """Chromium in app mode showing the dashboard, looked at from outside."""

    def start(self, window_manager):
        service = harness.Service(port=0)
        self.addCleanup(service.close)
        service.start()
        home = harness.Home()
        self.addCleanup(home.stop)
        home.start()
        display = harness.Display(window_manager=window_manager)
        self.addCleanup(display.stop)
        display.start()
        browser = harness.Browser(service.url("/dashboard"), display=display, home=home, size=(1280, 800))
        self.addCleanup(browser.stop)
        browser.start()
        service.wait_request(lambda r: r.query.get("loaded") == "1", 30)
        window = display.wait_window(r"^Tableau de bord \| Fernwhistle$", 20, pid=browser.pid, visible=True)
        return display, browser, window

    def colours(self, display, window):
        image = display.capture(window)
        return {point: harness.hex_colour(image.pixel(*point)) for point in (MAIN_BACKGROUND, SIDEBAR)}

    def test_screenshot_and_pixel_colours_follow_the_page(self):
        display, browser, window = self.start(window_manager=False)
        # Name and process must both match.
        self.assertEqual(display.find_windows("^Nothing of that name$", pid=browser.pid), [])
        self.assertEqual(display.find_windows(r"^Tableau de bord \| Fernwhistle$", pid=browser.pid + 100000), [])
        self.assertEqual(display.wm_name(window), "Tableau de bord | Fernwhistle")
        self.assertEqual(display.title(window), "Tableau de bord | Fernwhistle")
        self.assertTrue(display.is_mapped(window))
        geometry = display.geometry(window)
        self.assertEqual((geometry.width, geometry.height), (1280, 800))

        harness.wait_until(lambda: self.colours(display, window) == COLOURS["light"], 10, "the light dashboard")
        # The same point through the whole screen, offset by the window's place.
        x, y = MAIN_BACKGROUND
        self.assertEqual(harness.hex_colour(display.pixel(geometry.x + x, geometry.y + y)), "#fdfdfd")

        browser.evaluate("document.getElementById('theme-dark').click()")
        harness.wait_until(lambda: self.colours(display, window) == COLOURS["dark"], 10, "the dark dashboard")

        scratch = harness.Scratch("shots")
        self.addCleanup(scratch.cleanup)
        self.assertEqual(png_size(display.screenshot(scratch.path / "screen.png")), (1920, 1080))
        self.assertEqual(png_size(display.screenshot(scratch.path / "window.png", window)), (1280, 800))

    def test_window_states_under_openbox(self):
        display, browser, window = self.start(window_manager=True)
        display.run("xdotool", "windowminimize", str(window))
        harness.wait_until(lambda: not display.is_mapped(window), 10, "the window to be minimised")
        self.assertIn("_NET_WM_STATE_HIDDEN", display.wm_state(window))
        display.run("xdotool", "windowactivate", str(window))
        harness.wait_until(lambda: display.is_mapped(window), 10, "the window to come back")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", display.wm_state(window))


class ScratchHome(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home().start()
        self.addCleanup(self.home.stop)

    def run_in_home(self, *argv, home=None, display=None):
        env = dict((home or self.home).env, **(display.env if display else {}))
        return subprocess.run(argv, env=env, capture_output=True, timeout=30)

    def test_default_handlers_are_the_recorder(self):
        pdf = self.home.downloads / "report (2).pdf"
        pdf.write_bytes(b"%PDF-1.4\n")
        targets = [
            ("gio", "open", "https://example.org/a?b=1&c=d%20e"),
            ("gio", "open", "mailto:support@fernwhistle.example?subject=Bonjour"),
            ("gio", "open", "tel:+33612345678"),
            ("gio", "open", "whatsapp://send?phone=33612345678&text=Bonjour"),
            ("gio", "open", str(pdf)),
            ("gio", "open", str(self.home.backups.parent.parent)),
            ("xdg-open", "http://example.org/from-xdg-open"),
            ("xdg-open", "mailto:contact@fernwhistle.example"),
        ]
        # xdg-open asks the desktop's default handlers only where there is a display.
        display = harness.Display().start()
        self.addCleanup(display.stop)
        for argv in targets:
            with self.subTest(argv=argv):
                result = self.run_in_home(*argv, display=display)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(self.home.wait_opened(lambda line: line == argv[-1]), argv[-1])
        self.assertEqual(self.home.opened(), [argv[-1] for argv in targets])

    def test_without_whatsapp_nothing_takes_its_links(self):
        home = harness.Home(whatsapp=False).start()
        self.addCleanup(home.stop)
        result = self.run_in_home("gio", "open", "whatsapp://send?phone=1", home=home)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(home.opened(), [])
        self.assertEqual(self.run_in_home("gio", "open", "https://example.org/", home=home).returncode, 0)
        home.wait_opened(lambda line: line == "https://example.org/")

    def test_folders_and_bus_are_private(self):
        env = self.home.env
        root = str(self.home.root)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS",
                     "XDG_RUNTIME_DIR"):
            self.assertTrue(env[name].startswith(root), name)
        self.assertTrue(env["XDG_DATA_DIRS"].startswith(root))
        self.assertIn("/usr/share", env["XDG_DATA_DIRS"].split(":"))
        dirs = (self.home.config / "user-dirs.dirs").read_text()
        self.assertIn('XDG_DOCUMENTS_DIR="$HOME/Documents"', dirs)
        self.assertIn('XDG_DOWNLOAD_DIR="$HOME/Downloads"', dirs)

        socket_path = self.home.root / "bus"
        self.assertTrue(self.home.bus_address.startswith(f"unix:path={socket_path},"))
        ask_bus = ("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                   "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
        answer = self.run_in_home(*ask_bus)
        self.assertEqual(answer.returncode, 0, answer.stderr.decode())
        self.assertIn('string "org.freedesktop.DBus"', answer.stdout.decode())

        bus = self.home.bus
        env = self.home.env
        self.home.stop()
        self.assertIsNotNone(bus.returncode)
        self.assertFalse(socket_path.exists())
        self.assertNotEqual(subprocess.run(ask_bus, env=env, capture_output=True, timeout=30).returncode, 0)


class ProgramPlumbing(unittest.TestCase):
    """How Program starts an executable: environment, output, exit code."""

    def test_environment_output_and_exit_code(self):
        home = harness.Home().start()
        self.addCleanup(home.stop)
        with harness.Display() as display:
            scratch = harness.Scratch("fake-program")
            self.addCleanup(scratch.cleanup)
            script = scratch.path / "program"
            script.write_text("#!/bin/sh\nenv > \"$HOME/env.txt\"\necho 'fatal: report' >&2\nexit 3\n")
            script.chmod(0o755)
            program = harness.Program(display, home, env={"LANG": "fr_FR.UTF-8"}, program=str(script))
            self.addCleanup(program.close)
            program.start()
            self.assertEqual(program.exit_code(10), 3)
            self.assertEqual(program.stderr(), "fatal: report\n")
            env = dict(line.split("=", 1) for line in (home.home / "env.txt").read_text().splitlines())
            self.assertEqual(env["DISPLAY"], display.name)
            self.assertEqual(env["HOME"], str(home.home))
            self.assertEqual(env["DBUS_SESSION_BUS_ADDRESS"], home.bus_address)
            self.assertEqual(env["FWH_AUTOMATION_SOCKET"], str(program.socket_path))
            self.assertEqual(env["LANG"], "fr_FR.UTF-8")

    def test_a_sanitizer_report_fails_the_test(self):
        home = harness.Home().start()
        self.addCleanup(home.stop)
        reports = {
            "address": "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020",
            "leak": "==4242==ERROR: LeakSanitizer: detected memory leaks",
            "undefined": "loop.cpp:12:5: runtime error: signed integer overflow",
        }
        with harness.Display() as display:
            scratch = harness.Scratch("fake-program")
            self.addCleanup(scratch.cleanup)
            for kind, report in reports.items():
                with self.subTest(kind):
                    script = scratch.path / kind
                    script.write_text(f"#!/bin/sh\necho 'Gtk-WARNING: noise' >&2\necho '{report}' >&2\nexit 1\n")
                    script.chmod(0o755)
                    program = harness.Program(display, home, program=str(script), automation=False).start()
                    program.exit_code(10)
                    with self.assertRaisesRegex(AssertionError, "reported a fault") as raised:
                        program.close()
                    self.assertTrue(str(raised.exception).endswith(report + "\n"))
                    self.assertNotIn("noise", str(raised.exception))
            # A warning alone is no fault.
            quiet = scratch.path / "quiet"
            quiet.write_text("#!/bin/sh\necho 'runtime error in a page: ignored' >&2\n")
            quiet.chmod(0o755)
            program = harness.Program(display, home, program=str(quiet), automation=False).start()
            program.exit_code(10)
            program.close()


if __name__ == "__main__":
    unittest.main()
