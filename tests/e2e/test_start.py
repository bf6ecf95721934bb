"""Start, the main window and its two views, one running instance, the end of
the process, the persistent profile and the log-on start entry: the real
program under Xvfb (with openbox) against the demo service."""

import os
import time
import unittest

from harness import Display, Home, Program, Service, wait_until

SCREEN = (1920, 1080)


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display(window_manager=True).start()
        cls.home = Home().start()
        cls.service = Service().start()

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.home.stop()
        cls.display.stop()

    def start_program(self, **options):
        program = Program(self.display, self.home, **options).start()
        self.addCleanup(program.close)
        return program

    def test_main_window_shows_framelessly_centred_with_its_two_views(self):
        started = time.monotonic()
        mark = self.service.mark()
        program = self.start_program()
        window = program.wait_window("Fernwhistle", visible=True, timeout=10)
        self.assertLess(time.monotonic() - started, 3.0 + 2.0, "shown within the 3 s fallback")
        geometry = program.geometry(window)
        self.assertEqual((geometry.width, geometry.height), (1280, 800))
        self.assertEqual((geometry.x, geometry.y), ((SCREEN[0] - 1280) // 2, (SCREEN[1] - 800) // 2))
        hints = self.display.xprop("-id", str(window), "_MOTIF_WM_HINTS")
        self.assertIn("0x2, 0x0, 0x0", hints, "the window asks for no decorations")

        automation = program.connect()
        self.assertEqual(automation.eval("titlebar", "return [innerWidth, innerHeight]"), [1280, 36])
        self.assertEqual(automation.eval("content", "return [innerWidth, innerHeight]"), [1280, 764])
        # The content view starts on the first screen, whose probe comes before the start page.
        self.service.wait_request(lambda r: r.path == "/dashboard", since=mark, timeout=15)
        paths = [r.path for r in self.service.requests(mark)]
        self.assertEqual(paths[:2], ["/favicon.ico", "/dashboard"])
        self.assertEqual(automation.eval("content", "return window.__FWH_DESKTOP__"), True)

        # A resize lays both views out again; a minimise leaves them.
        self.display.run("xdotool", "windowsize", str(window), "1500", "900")
        automation.wait_for("content", "return innerWidth === 1500 && innerHeight === 864")
        self.assertEqual(automation.eval("titlebar", "return [innerWidth, innerHeight]"), [1500, 36])
        self.display.run("xdotool", "windowminimize", "--sync", str(window))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.display.wm_state(window), 5, "the window to be minimised")
        time.sleep(0.3)
        self.assertEqual(automation.eval("content", "return [innerWidth, innerHeight]"), [1500, 864])

    def test_the_startup_flag_is_set_in_the_main_frame_only(self):
        program = self.start_program()
        automation = program.connect()
        mark = self.service.mark()
        automation.eval("content", f"location.replace({self.service.url('/dashboard')!r})")
        main = self.service.wait_request(lambda r: r.path == "/__report" and r.query.get("frame") == "main",
                                         since=mark, timeout=15)
        sub = self.service.wait_request(lambda r: r.path == "/__report" and r.query.get("frame") == "sub",
                                        since=mark, timeout=15)
        self.assertEqual(main.query["desktop"], "true")
        self.assertEqual(sub.query["desktop"], "undefined")

    def test_a_second_launch_brings_the_hidden_main_window_forward_and_ends(self):
        program = self.start_program()
        automation = program.connect()
        # The window exists, still hidden: the 3 s fallback has not shown it.
        wait_until(lambda: automation.windows(), 10, "the main window")
        self.assertEqual([(w["label"], w["visible"]) for w in automation.windows()], [("main", False)])
        started = time.monotonic()
        second = self.start_program(automation=False)
        self.assertEqual(second.exit_code(timeout=10), 0)
        self.assertEqual(second.windows(), [])
        window = program.wait_window("Fernwhistle", visible=True, timeout=2.5)
        self.assertLess(time.monotonic() - started, 2.9, "shown by the second launch, not by the fallback")

        # Once the window manager has taken the window on, minimise it.
        wait_until(lambda: "Normal" in self.display.xprop("-id", str(window), "WM_STATE"), 5,
                   "the window to be managed")
        self.display.run("xdotool", "windowminimize", "--sync", str(window))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.display.wm_state(window), 5, "the window to be minimised")
        third = self.start_program(automation=False)
        self.assertEqual(third.exit_code(timeout=10), 0)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.display.wm_state(window), 5,
                   "the window to be restored")
        self.assertTrue(program.running)

    def test_closing_the_last_window_ends_with_exit_code_zero(self):
        program = self.start_program()
        automation = program.connect()
        program.wait_window("Fernwhistle", visible=True, timeout=10)
        automation.eval("titlebar", "setTimeout(() => desktopShell.window.close(), 50); return null")
        self.assertEqual(program.exit_code(timeout=10), 0)


class Profile(unittest.TestCase):
    def test_cookies_survive_a_restart(self):
        with Display() as display, Home() as home, Service() as service:
            with Program(display, home) as first:
                automation = first.connect()
                automation.eval("content", f"location.replace({service.url('/dashboard')!r})")
                automation.wait_for("content", "return location.pathname === '/dashboard'")
                automation.eval("content", "document.cookie = 'theme=dark; path=/; max-age=31536000'")
                automation.eval("titlebar", "setTimeout(() => desktopShell.window.close(), 50); return null")
                self.assertEqual(first.exit_code(timeout=10), 0)
            with Program(display, home) as second:
                automation = second.connect()
                automation.eval("content", f"location.replace({service.url('/dashboard')!r})")
                automation.wait_for("content", "return location.pathname === '/dashboard'")
                self.assertIn("theme=dark", automation.eval("content", "return document.cookie"))

    def test_log_on_start_is_switched_on_at_every_launch(self):
        with Display() as display, Home() as home, Service():
            with Program(display, home) as program:
                program.connect()
                entries = wait_until(lambda: home.autostart_entries, 10, "the log-on entry")
                self.assertEqual([entry.name for entry in entries], ["Fernwhistle.desktop"])
                text = entries[0].read_text()
                self.assertIn(f"Exec={program.executable}", text)
                # Switched off by the user, on again at the next launch.
                user_entry = home.config / "autostart" / "Fernwhistle.desktop"
                user_entry.parent.mkdir(parents=True, exist_ok=True)
                user_entry.write_text("[Desktop Entry]\nType=Application\nName=Fernwhistle\nHidden=true\n")
                entries[0].unlink()
                # A later launch ends before the log-on service is asked anything.
                later = Program(display, home, automation=False).start()
                self.assertEqual(later.exit_code(timeout=10), 0)
                later.close()
                self.assertFalse((home.config_dirs / "autostart" / "Fernwhistle.desktop").exists())


class SetupFailure(unittest.TestCase):
    def test_a_failing_setup_step_ends_the_process_with_the_setup_failure_report(self):
        with Display() as display, Home() as home:
            program = Program(display, home, program=os.environ["FWH_FAILING_SETUP"], automation=False).start()
            self.addCleanup(program.close)
            code = program.exit_code(timeout=20)
            self.assertNotEqual(code, 0)
            report = program.stderr()
            self.assertIn("thread 'main' failed at", report)
            self.assertIn("Failed to setup app: error encountered during setup hook: no window today", report)


if __name__ == "__main__":
    unittest.main()
