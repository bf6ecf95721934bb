"""The first screen in the program: it waits for the service, shows the
offline screen with its figure while the service is away, hands over to the
dashboard once it answers, and never shows the window in the wrong theme."""

import os
import unittest

from harness import Display, Home, Program, Service, wait_until

SHOTS = os.environ.get("FWH_SCREENSHOTS")  # a folder to keep screenshots in, for a person to look at


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


class FirstScreen(unittest.TestCase):
    def setUp(self):
        self.display = Display(window_manager=True).start()
        self.addCleanup(self.display.stop)
        self.home = Home().start()
        self.addCleanup(self.home.stop)

    def shot(self, name, window):
        if SHOTS:
            self.display.screenshot(os.path.join(SHOTS, name + ".png"), window)

    def test_offline_until_the_service_answers_then_the_dashboard(self):
        service = Service()  # not started: the service is away
        self.addCleanup(service.close)
        program = Program(self.display, self.home).start()
        self.addCleanup(program.close)
        automation = program.connect()
        window = program.wait_window("Fernwhistle", visible=True)

        automation.wait_for("content", "return document.body.dataset.state === 'offline'", timeout=15)
        state = automation.eval("content", """return {
            figure: !!document.querySelector('#figure svg'),
            title: document.querySelector('.offline h1').textContent,
            auto: document.getElementById('auto').textContent }""")
        self.assertTrue(state["figure"], "the offline figure is drawn")
        self.assertEqual(state["title"], "Pas de connexion Internet")
        self.assertRegex(state["auto"], r"^Nouvel essai automatique dans \d+ s$")
        self.shot("first-screen-offline", window)

        service.start()
        # The next automatic retry (at most 10 s away) finds it.
        automation.wait_for("content", "return location.pathname === '/dashboard'", timeout=15)
        self.assertTrue(any(r.path == "/favicon.ico" for r in service.requests()))

    def test_the_window_first_appears_with_both_pages_loaded(self):
        # The first screen asks for the window as soon as it has painted; the
        # title bar's page, started after it, must be there too by then.
        with Service():
            with Program(self.display, self.home) as program:
                automation = program.connect()
                main = wait_until(lambda: next((w for w in automation.windows() if w["label"] == "main" and w["visible"]),
                                               None), timeout=20, message="the main window shown", interval=0.005)
                self.assertTrue(main["pages_loaded"], "the window was shown before its pages had loaded")

    def test_a_dark_theme_is_shown_from_the_first_frame(self):
        with Service() as service:
            with Program(self.display, self.home) as first:
                automation = first.connect()
                automation.wait_for("content", "return location.pathname === '/dashboard'")
                automation.eval("content", "document.cookie = 'theme=dark; path=/; max-age=31536000'; return null")
                automation.eval("titlebar", "setTimeout(() => desktopShell.window.close(), 50); return null")
                self.assertEqual(first.exit_code(timeout=10), 0)

            with Program(self.display, self.home) as second:
                window = second.wait_window("Fernwhistle", visible=True, timeout=10)
                # The very first picture of the window is already dark: title bar and content.
                picture = self.display.capture(window)
                self.assertLess(luminance(picture.pixel(300, 18)), 80)  # the bar, clear of its text
                # The content, clear of the first screen's mark (the first picture may be the first screen).
                self.assertLess(luminance(picture.pixel(200, 400)), 80)
                self.shot("first-picture-dark", window)


if __name__ == "__main__":
    unittest.main()
