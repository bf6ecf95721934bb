"""The title bar as a user handles it: its drag area moves the window and a
double click maximises it, except on its buttons; the window buttons work."""

import unittest

from harness import Display, Home, Program, Service, wait_until

MAXIMIZED = "_NET_WM_STATE_MAXIMIZED_HORZ"


class TitleBar(unittest.TestCase):
    def setUp(self):
        self.display = Display(window_manager=True).start()
        self.addCleanup(self.display.stop)
        self.home = Home().start()
        self.addCleanup(self.home.stop)
        self.service = Service().start()
        self.addCleanup(self.service.close)
        self.program = Program(self.display, self.home).start()
        self.addCleanup(self.program.close)
        self.automation = self.program.connect()
        self.automation.wait_for("content", "return location.pathname === '/dashboard'")
        self.window = self.program.wait_window("Fernwhistle", visible=True)
        wait_until(lambda: "Normal" in self.display.xprop("-id", str(self.window), "WM_STATE"), 5, "a managed window")

    def xdotool(self, *argv):
        self.display.run("xdotool", *map(str, argv))

    def button_centre(self, element_id):
        rect = self.automation.eval("titlebar", f"""
            const r = document.getElementById({element_id!r}).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""")
        origin = self.program.geometry(self.window)
        return int(origin.x + rect[0]), int(origin.y + rect[1])

    def test_the_drag_area_moves_the_window_but_not_from_a_button(self):
        before = self.program.geometry(self.window)
        self.xdotool("mousemove", "--sync", before.x + 300, before.y + 18)
        self.xdotool("mousedown", 1)
        self.xdotool("mousemove", "--sync", before.x + 305, before.y + 23)  # the move starts here

        # The page asks for the move as the pointer leaves the press point; the
        # program starts it when that request arrives, which may be after the
        # pointer has gone on. Once started, the window follows every motion.
        def follows():
            self.xdotool("mousemove", "--sync", before.x + 404, before.y + 122)
            self.xdotool("mousemove", "--sync", before.x + 405, before.y + 123)
            return (g := self.program.geometry(self.window)) and g.x != before.x
        wait_until(follows, 10, "the window to follow the pointer")
        self.xdotool("mouseup", 1)
        # The window follows the pointer from where it was pressed.
        moved = wait_until(lambda: (g := self.program.geometry(self.window)) and g.x == before.x + 105 and g, 5,
                           "the window to end where the pointer let go")
        self.assertEqual((moved.x - before.x, moved.y - before.y), (105, 105))

        # A press on a window button is the button's, not a drag.
        x, y = self.button_centre("maximize")
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("mousedown", 1)
        self.xdotool("mousemove", "--sync", x - 200, y + 100)
        self.xdotool("mouseup", 1)
        self.assertEqual((self.program.geometry(self.window).x, self.program.geometry(self.window).y), (moved.x, moved.y))

    def test_a_double_click_on_the_bar_toggles_maximize_and_the_button_follows(self):
        label = lambda: self.automation.eval("titlebar", "return document.getElementById('maximize').getAttribute('aria-label')")
        origin = self.program.geometry(self.window)
        self.xdotool("mousemove", "--sync", origin.x + 300, origin.y + 18)
        self.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        wait_until(lambda: MAXIMIZED in self.display.wm_state(self.window), 5, "the window to be maximized")
        wait_until(lambda: label() == "Restaurer", 5, "the restore button")
        self.automation.wait_for("content", "return innerWidth === 1920")

        x, y = self.button_centre("maximize")
        self.xdotool("mousemove", "--sync", x, y, "click", 1)
        wait_until(lambda: MAXIMIZED not in self.display.wm_state(self.window), 5, "the window to be restored")
        wait_until(lambda: label() == "Agrandir", 5, "the maximize button")

    def test_the_frameless_window_resizes_from_its_edges(self):
        before = self.program.geometry(self.window)
        corner = (before.x + before.width - 2, before.y + before.height - 2)
        self.xdotool("mousemove", "--sync", *corner)
        self.xdotool("mousedown", 1)
        self.xdotool("mousemove", "--sync", corner[0] + 60, corner[1] + 30)
        self.xdotool("mousemove", "--sync", corner[0] + 120, corner[1] + 60)
        self.xdotool("mouseup", 1)
        after = wait_until(lambda: (g := self.program.geometry(self.window)) and g.width > before.width and g, 5,
                           "the window to grow")
        self.assertEqual((after.width, after.height), (before.width + 120, before.height + 60))
        self.automation.wait_for("content", f"return innerWidth === {after.width} && innerHeight === {after.height - 36}")

    def test_minimize_and_close_buttons(self):
        x, y = self.button_centre("minimize")
        self.xdotool("mousemove", "--sync", x, y, "click", 1)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.display.wm_state(self.window), 5, "the window to be minimised")
        self.xdotool("windowactivate", "--sync", self.window)
        x, y = self.button_centre("close")
        self.xdotool("mousemove", "--sync", x, y, "click", 1)
        self.assertEqual(self.program.exit_code(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
