"""The title bar as a user handles it: its drag area moves the window while
the button is held and a double click maximises it, except on its buttons;
the window buttons work."""

import itertools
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

    def position(self):
        g = self.program.geometry(self.window)
        return g.x, g.y

    def settle_window_manager(self):
        """Returns once openbox has handled everything sent to it so far: it
        handles requests in order, and answers this one on the screen itself."""
        count = 5 if self.display.xprop("-root", "_NET_NUMBER_OF_DESKTOPS").strip().endswith("= 4") else 4
        self.xdotool("set_num_desktops", count)
        wait_until(lambda: self.display.xprop("-root", "_NET_NUMBER_OF_DESKTOPS").strip().endswith(f"= {count}"), 5,
                   "openbox to handle a request")

    def count_releases(self):
        self.automation.eval("titlebar", """
            window.releases = 0;
            addEventListener("mouseup", () => { window.releases++; }, true);
            return null;""")

    def drag_holding_the_button(self, start, offset, taken, settled):
        """Presses at start and, with the button held, moves the pointer by
        offset until the window manager follows it (taken()) and the window
        has settled (settled()); then releases."""
        target = (start[0] + offset[0], start[1] + offset[1])
        self.xdotool("mousemove", "--sync", *start)
        self.xdotool("mousedown", 1)
        try:
            self.xdotool("mousemove", "--sync", start[0] + 5, start[1] + 5)  # past the threshold
            # The window manager takes the pointer once it handles the
            # request; from then on every motion moves or sizes the window.
            # Each motion is awaited through the window, not with --sync,
            # which waits on the pointer alone.
            nudge = itertools.count()
            def followed():
                self.xdotool("mousemove", target[0] + next(nudge) % 2, target[1])
                return taken()
            wait_until(followed, 10, "the window manager to follow the pointer")
            self.xdotool("mousemove", *target)
            wait_until(settled, 10, "the window to settle under the pointer")
        finally:
            self.xdotool("mouseup", 1)
        return target

    def test_the_drag_area_moves_the_window_while_the_button_is_held(self):
        before = self.position()
        moved = (before[0] + 105, before[1] + 105)
        # It keeps its place under the pointer, from where it was pressed.
        target = self.drag_holding_the_button((before[0] + 300, before[1] + 18), (105, 105),
                                              taken=lambda: self.position() != before,
                                              settled=lambda: self.position() == moved)
        self.settle_window_manager()
        self.xdotool("mousemove", "--sync", target[0] + 200, target[1] + 100)
        self.settle_window_manager()
        self.assertEqual(self.position(), moved, "the released window stays put")

    def test_a_quick_press_on_the_drag_area_never_leaves_the_window_on_the_pointer(self):
        self.automation.eval("titlebar", """
            window.presses = 0;
            addEventListener("mousedown", () => { window.presses++; }, true);
            return null;""")
        for attempt in range(1, 6):
            start = self.position()
            # Each press 20 px from the last, so that no two make a double click.
            x, y = start[0] + 200 + 20 * attempt, start[1] + 18
            # Press, move past the threshold and release, all at once.
            self.xdotool("mousemove", "--sync", x, y, "mousedown", 1, "mousemove", x + 6, y, "mouseup", 1)
            self.automation.wait_for("titlebar", f"return window.presses === {attempt}")
            self.settle_window_manager()
            self.xdotool("mousemove", "--sync", x + 200, y + 150)
            self.settle_window_manager()
            after = self.position()
            # Should the program have seen the motion before the release, the
            # move it began ended with the release: at most the burst's 6 px.
            self.assertTrue(0 <= after[0] - start[0] <= 6 and after[1] == start[1],
                            f"try {attempt}: the window went from {start} to {after}")
            self.xdotool("mousemove", "--sync", x + 250, y + 200)
            self.settle_window_manager()
            self.assertEqual(self.position(), after, f"try {attempt}: the window followed the pointer")

    def test_a_press_on_a_window_button_is_never_a_move(self):
        before = self.position()
        x, y = self.button_centre("maximize")
        self.count_releases()
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("mousedown", 1)
        self.xdotool("mousemove", "--sync", x - 200, y + 100)
        self.xdotool("mouseup", 1)
        self.automation.wait_for("titlebar", "return window.releases === 1")
        self.settle_window_manager()
        self.xdotool("mousemove", "--sync", x - 300, y + 200)
        self.settle_window_manager()
        self.assertEqual(self.position(), before)
        self.assertNotIn(MAXIMIZED, self.display.wm_state(self.window), "a press that left the button is no click")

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

    def size(self):
        g = self.program.geometry(self.window)
        return g.width, g.height

    def test_the_frameless_window_resizes_from_its_edges_while_the_button_is_held(self):
        before = self.program.geometry(self.window)
        grown = (before.width + 120, before.height + 60)
        corner = (before.x + before.width - 2, before.y + before.height - 2)
        self.drag_holding_the_button(corner, (120, 60), taken=lambda: self.size() != (before.width, before.height),
                                     settled=lambda: self.size() == grown)
        self.automation.wait_for("content", f"return innerWidth === {grown[0]} && innerHeight === {grown[1] - 36}")

        # A quick press, move and release on the corner leaves the size alone.
        # (A pixel away from where the pointer rests: xdotool's --sync waits
        # for a motion, and a move to where the pointer is makes none.)
        corner = (before.x + grown[0] - 3, before.y + grown[1] - 3)
        self.xdotool("mousemove", "--sync", *corner, "mousedown", 1, "mousemove", corner[0] + 30, corner[1] + 30,
                     "mouseup", 1)
        self.automation.eval("titlebar", "return null")  # the program has taken in the burst
        self.settle_window_manager()
        self.xdotool("mousemove", "--sync", corner[0] + 200, corner[1] + 100)
        self.settle_window_manager()
        after = self.size()
        # A resize begun before the release ended with it: at most the burst's 30 px.
        self.assertTrue(all(0 <= a - g <= 30 for a, g in zip(after, grown)), f"from {grown} to {after}")
        self.xdotool("mousemove", "--sync", corner[0] + 250, corner[1] + 150)
        self.settle_window_manager()
        self.assertEqual(self.size(), after, "the window's size followed the pointer")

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
