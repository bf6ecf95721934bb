"""One running program shared by a whole test class."""

import unittest

from .display import Display
from .home import Home
from .service import Service
from .program import Program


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
