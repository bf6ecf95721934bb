"""The service's theme cookie reaching every window, and page titles reaching
the title bar and the windows' own titles."""

import unittest

from harness import Display, Home, Program, Service, hex_colour, wait_until

DARK = "#09090b"
LIGHT = "#fdfdfd"


class ThemeAndTitles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display(window_manager=True).start()
        cls.home = Home().start()
        cls.service = Service().start()
        cls.program = Program(cls.display, cls.home).start()
        cls.automation = cls.program.connect()
        cls.automation.wait_for("content", "return location.pathname === '/dashboard' && document.readyState === 'complete'")
        cls.main = cls.program.wait_window("Tableau de bord", visible=True)

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        cls.service.close()
        cls.home.stop()
        cls.display.stop()

    def click(self, element_id):
        """A real click on an element of the content page, as a user would."""
        rect = self.automation.eval("content", f"""
            const element = document.getElementById({element_id!r});
            element.scrollIntoView({{ block: "center" }});
            const r = element.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""")
        origin = self.program.geometry(self.main)
        x, y = int(origin.x + rect[0]), int(origin.y + 36 + rect[1])
        self.display.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def set_theme(self, value):
        self.automation.eval("content", f"document.cookie = 'theme={value}; path=/; max-age=31536000'; return null")

    def test_the_theme_cookie_reaches_every_window_within_one_poll(self):
        self.click("button-open-blank")
        wait_until(lambda: any(w["label"] == "page-0" and w["visible"] for w in self.automation.windows()), 10,
                   "the page window")
        page = self.program.wait_window("^Fernwhistle$", visible=True)
        middle = lambda: hex_colour(self.display.pixel(500, 400, page))
        wait_until(lambda: middle() == LIGHT, 5, "the light background of an empty page window")

        self.set_theme("dark")
        wait_until(lambda: middle() == DARK, 2.0 + 2.0, "every window's background to turn dark")
        self.assertEqual(self.automation.eval("titlebar", "return document.documentElement.dataset.theme"), "dark")

        self.set_theme("light")
        wait_until(lambda: middle() == LIGHT, 2.0 + 2.0, "every window's background to turn light again")
        self.assertEqual(self.automation.eval("titlebar", "return document.documentElement.dataset.theme"), "light")
        self.assertEqual(self.program.title(page), "Fernwhistle", "an empty page keeps the product name")

    def test_page_titles_reach_the_title_bar_and_the_system_title(self):
        name = lambda: self.automation.eval("titlebar", "return document.getElementById('name').textContent")
        wait_until(lambda: name() == "Tableau de bord", 5, "the page name in the title bar")
        self.assertEqual(self.program.title(self.main), "Tableau de bord | Fernwhistle")

        self.automation.eval("content", f"location.href = {self.service.url('/invoices')!r}; return null")
        wait_until(lambda: name() == "Factures", 10, "the new page name")
        self.assertEqual(self.program.title(self.main), "Factures | Fernwhistle")
        self.automation.eval("content", "history.back(); return null")
        wait_until(lambda: name() == "Tableau de bord", 10, "the page name after going back")


class SystemTheme(unittest.TestCase):
    def test_system_follows_the_desktops_dark_preference(self):
        with Display() as display, Home(dark=True) as home, Service() as service:
            with Program(display, home) as program:
                automation = program.connect()
                automation.wait_for("content", "return location.pathname === '/dashboard'")
                automation.eval("content", "document.cookie = 'theme=system; path=/; max-age=31536000'; return null")
                automation.wait_for("titlebar", "return document.documentElement.dataset.theme === 'system'", timeout=5)
                # The page follows the desktop's dark preference, and so do the backgrounds.
                self.assertTrue(automation.eval("titlebar", "return matchMedia('(prefers-color-scheme: dark)').matches"))
                # An empty page shows the view's own background.
                automation.eval("content", "location.href = 'about:blank'; return null")
                automation.wait_for("content", "return location.href === 'about:blank'")
                window = program.wait_window("Fernwhistle", visible=True)
                wait_until(lambda: hex_colour(display.pixel(640, 400, window)) == DARK, 5, "the dark window background")


if __name__ == "__main__":
    unittest.main()
