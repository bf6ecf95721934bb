"""Navigation policy, page windows and links opened outside the program: the
real program under Xvfb (with openbox) against the demo service, whose
dashboard has a link of every kind. What reaches the system is read from the
scratch home's recording handler; what stays inside, from the views."""

import json
import shutil
import socket
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import ENGINE_SETTINGS, wait_until, Program, ProgramTestCase, RecordingServer

SCREEN = (1920, 1080)
QUIET = 1.0  # how long a launch that must not happen is waited for


def free_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def descendants(root):
    """The process ids below root, from /proc."""
    parents = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        parents[int(stat.parent.name)] = int(text[text.rindex(")") + 2:].split()[1])
    found, queue = [], [root]
    while queue:
        parent = queue.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent]
        found += children
        queue += children
    return found

class ProgramOnDashboard(ProgramTestCase):
    """One program per class, its content view on the service's dashboard."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The program's other host for the same service: reachable, but not the service's host.
        cls.outside = f"http://localhost:{cls.service.port}"
        # Another host that records every request it gets.
        cls.elsewhere = RecordingServer().start()

    @classmethod
    def tearDownClass(cls):
        cls.elsewhere.stop()
        super().tearDownClass()

    def setUp(self):
        self.show_dashboard()

    def show_dashboard(self):
        """The dashboard, freshly loaded, with a marker that a reload would lose."""
        super().show_dashboard()
        self.automation.eval("content", "window.__marker = 'kept'")

    def assert_dashboard_kept(self):
        self.assertEqual(self.automation.eval("content", "return [location.href, window.__marker]"),
                         [self.service.url("/dashboard"), "kept"])

    def click(self, element_id):
        self.automation.eval("content", f"document.getElementById({element_id!r}).click()")

    def follow(self, address):
        """A link of the dashboard's own document to address, clicked."""
        self.automation.eval("content", f"""
            const link = document.createElement('a');
            link.href = {json.dumps(address)};
            document.body.append(link);
            link.click();""")

    def submit(self, view, method, action):
        """A form of the view's document with a hidden field, sent to action."""
        self.automation.eval(view, f"""
            const form = document.createElement('form');
            form.method = {json.dumps(method)};
            form.action = {json.dumps(action)};
            const field = Object.assign(document.createElement('input'), {{type: 'hidden', name: 'card', value: '4970'}});
            form.append(field);
            document.body.append(form);
            form.submit();""")

    def launches_after(self, before, count, timeout=10):
        """Waits for count launches of the recording handler after the first before;
        answers them once no further one comes within QUIET seconds."""
        wait_until(lambda: len(self.home.opened()) >= before + count, timeout,
                   f"{count} launch(es) of the recording handler")
        time.sleep(QUIET)
        return self.home.opened()[before:]


class Navigation(ProgramOnDashboard):
    def test_subframes_from_another_host_load_and_navigate_freely(self):
        # The embedded widget comes from another host and ran its script.
        self.assertTrue(self.automation.eval("content", "return document.getElementById('frame-embed').src")
                        .startswith(self.outside + "/"))
        mark = self.service.mark()
        before = len(self.home.opened())
        loaded = self.automation.eval("content", f"""
            const frame = document.getElementById('frame-embed');
            const loaded = new Promise(resolve => frame.addEventListener('load', () => resolve(true), {{once: true}}));
            frame.contentWindow.location.href = {json.dumps(self.outside + '/invoices?in=frame')};
            return await loaded;""")
        self.assertTrue(loaded)
        self.service.wait_request(lambda r: r.target == "/invoices?in=frame", since=mark)
        time.sleep(QUIET)
        self.assertEqual(self.home.opened()[before:], [])
        self.assert_dashboard_kept()

    def test_a_main_frame_address_on_another_host_goes_to_the_browser_once(self):
        unreachable = f"http://localhost:{free_port()}/nothing-listens"
        cases = [
            ("a link of the page", lambda: self.click("link-outside"), "https://example.org/"),
            ("a reachable host", lambda: self.follow(self.outside + "/invoices?from=link"),
             self.outside + "/invoices?from=link"),
            ("a script's navigation", lambda: self.automation.eval(
                "content", f"location.href = {json.dumps(self.outside + '/invoices?from=script')}"),
             self.outside + "/invoices?from=script"),
            ("an unreachable host", lambda: self.follow(unreachable), unreachable),
            ("a service page that redirects there",
             lambda: self.follow("/redirect?to=" + self.outside + "/invoices%3Ffrom%3Dredirect"),
             self.outside + "/invoices?from=redirect"),
            ("a redirect that passes there on its way back",
             lambda: self.follow("/redirect?to=" + self.outside + "/redirect%3Fto%3D"
                                 + self.service.url("/invoices")),
             self.outside + "/redirect?to=" + self.service.url("/invoices")),
        ]
        for what, navigate, expected in cases:
            with self.subTest(what):
                before = len(self.home.opened())
                navigate()
                self.assertEqual(self.launches_after(before, 1), [expected])
                self.assert_dashboard_kept()
        # The program's engine processes run with its own settings; the browser
        # starts with the user's environment, without them.
        engine = [pid for pid in descendants(self.program.pid)
                  if Path(f"/proc/{pid}/comm").read_text().startswith("WebKit")]
        self.assertTrue(engine)
        for pid in engine:
            environment = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
            self.assertTrue({b"GDK_GL=disable", b"WEBKIT_DISABLE_DMABUF_RENDERER=1", b"JSC_numberOfGCMarkers=2"}
                            <= set(environment), pid)
        self.assertEqual(set(self.home.opened_environments()),
                         {" ".join(f"{name}=unset" for name in ENGINE_SETTINGS)})

    def test_no_request_reaches_another_host_from_the_main_frame(self):
        elsewhere = self.elsewhere
        quote = urllib.parse.quote
        token = elsewhere.url("/sign-in?token=once")
        # A user name and password that spell the service's host do not make the host the service's.
        disguised = f"http://127.0.0.1:{self.service.port}@127.0.0.2:{elsewhere.server.server_address[1]}/disguised"
        cases = [
            ("a link with a one-time token", lambda: self.follow(token), token),
            ("a form posted with a hidden field", lambda: self.submit("content", "post", elsewhere.url("/pay")),
             elsewhere.url("/pay")),
            ("a form sent by GET", lambda: self.submit("content", "get", elsewhere.url("/search")),
             elsewhere.url("/search?card=4970")),
            ("a script's navigation", lambda: self.automation.eval(
                "content", f"location.href = {json.dumps(elsewhere.url('/script'))}"), elsewhere.url("/script")),
            ("a refresh the page asks for", lambda: self.automation.eval("content", f"""
                const refresh = Object.assign(document.createElement('meta'),
                                              {{httpEquiv: 'refresh', content: '0;url=' + {json.dumps(elsewhere.url('/refresh'))}}});
                document.head.append(refresh);"""), elsewhere.url("/refresh")),
            ("a redirect answered by the service",
             lambda: self.follow("/redirect?to=" + quote(elsewhere.url("/redirected?from=service"), safe="")),
             elsewhere.url("/redirected?from=service")),
            ("a chain of redirects",
             lambda: self.follow("/redirect?to=" + quote("/redirect?to=" + quote(elsewhere.url("/chain"), safe=""),
                                                          safe="")),
             elsewhere.url("/chain")),
            ("a user name that looks like the service's host", lambda: self.follow(disguised), disguised),
        ]
        for what, navigate, expected in cases:
            with self.subTest(what):
                before, received = len(self.home.opened()), len(elsewhere.requests())
                navigate()
                # Compared unescaped: the program hands a password's ":" on escaped.
                self.assertEqual([urllib.parse.unquote(a) for a in self.launches_after(before, 1)], [expected])
                self.assertEqual(elsewhere.requests(received), [])
                self.assert_dashboard_kept()

        with self.subTest("a frame from that host"):
            before, received = len(self.home.opened()), len(elsewhere.requests())
            self.automation.eval("content", f"""
                const frame = Object.assign(document.createElement('iframe'), {{src: {json.dumps(elsewhere.url('/frame'))}}});
                document.body.append(frame);""")
            elsewhere.wait_request(lambda r: r.target == "/frame", since=received)
            time.sleep(QUIET)
            self.assertEqual(self.home.opened()[before:], [])
            self.assert_dashboard_kept()

    def test_links_leave_by_scheme_and_whatsapp_web_links_open_the_application(self):
        cases = [
            ("link-mailto", "mailto:support@fernwhistle.example?subject=Bonjour"),
            ("link-tel", "tel:+33612345678"),
            ("link-whatsapp", "whatsapp://send?phone=33612345678&text=Bonjour"),
            ("link-wa-short", "whatsapp://send?phone=33612345678&text=Bonjour"),
            ("link-wa-api", "whatsapp://send?phone=33612345678&text=Bonjour%20vous"),
        ]
        for element_id, expected in cases:
            with self.subTest(element_id):
                before = len(self.home.opened())
                self.click(element_id)
                self.assertEqual(self.launches_after(before, 1), [expected])
                self.assert_dashboard_kept()

    def test_ftp_and_file_links_open_nothing(self):
        before = len(self.home.opened())
        self.click("link-ftp")
        self.click("link-file")
        # A link that does leave, clicked last, shows that the two before it were dropped.
        self.click("link-tel")
        self.assertEqual(self.launches_after(before, 1), ["tel:+33612345678"])
        self.assert_dashboard_kept()


class WithoutWhatsApp(ProgramOnDashboard):
    home_options = {"whatsapp": False}

    def test_whatsapp_web_links_go_to_the_browser_unchanged(self):
        for element_id, expected in [
            ("link-wa-short", "https://wa.me/33612345678?text=Bonjour"),
            ("link-wa-api", "https://api.whatsapp.com/send?phone=33612345678&text=Bonjour%20vous"),
        ]:
            with self.subTest(element_id):
                before = len(self.home.opened())
                self.click(element_id)
                self.assertEqual(self.launches_after(before, 1), [expected])
                self.assert_dashboard_kept()


class WithoutAWritableCache(ProgramOnDashboard):
    """The compiled navigation filter cannot be kept in the cache folder."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The first run kept its filter there; the next finds a file in the folder's place.
        folder = wait_until(lambda: next(cls.home.cache.glob("*/navigation-filter"), None), 10,
                            "the navigation filter's folder")
        cls.program.close()
        shutil.rmtree(folder)
        folder.write_text("not a folder")
        cls.temporary = cls.home.root / "tmp"
        cls.temporary.mkdir()
        cls.program = Program(cls.display, cls.home, env={"TMPDIR": str(cls.temporary)}).start()
        cls.automation = cls.program.connect()

    def test_navigations_to_another_host_are_still_stopped_before_their_request(self):
        before, received = len(self.home.opened()), len(self.elsewhere.requests())
        self.submit("content", "post", self.elsewhere.url("/pay"))
        self.assertEqual(self.launches_after(before, 1), [self.elsewhere.url("/pay")])
        self.assertEqual(self.elsewhere.requests(received), [])
        self.assert_dashboard_kept()
        # It was kept in a private temporary folder instead.
        self.assertTrue(list(self.temporary.glob("fernwhistle-*/*")))


class PageWindows(ProgramOnDashboard):
    opened_windows = 0  # page windows are numbered for the whole run

    def labels(self):
        return [window["label"] for window in self.automation.windows()]

    def open_page_window(self, request, address):
        """Runs request (which asks for a new window to address); answers the
        new window's label once its page has loaded."""
        before = set(self.labels())
        request()
        added = wait_until(lambda: set(self.labels()) - before, 10, "a page window")
        self.assertEqual(added, {f"page-{PageWindows.opened_windows}"})
        PageWindows.opened_windows += 1
        label = added.pop()
        self.automation.wait_for(label, f"return location.href === {json.dumps(address)} "
                                 "&& document.readyState === 'complete'")
        return label

    def blank_pop_up(self):
        self.automation.eval("content", "window.open('about:blank')")

    def title(self, label):
        return next(w["title"] for w in self.automation.windows() if w["label"] == label)

    def x_window(self, label):
        """The X window of a page window, found by a title of its page's own."""
        self.automation.eval(label, f"document.title = 'window {label}'")
        return self.program.wait_window(f"^window {label}$", visible=True)

    def apply_theme(self, theme):
        """Sets the service's cookie and has the program apply it."""
        self.automation.eval("content", f"document.cookie = 'theme={theme}; path=/; max-age=3600'")
        # The cookie store reports the change a moment later; until then an
        # answer may still come from before it.
        wait_until(lambda: self.automation.eval("titlebar", "return await desktopShell.invoke('saved_theme')") == theme,
                   5, f"saved_theme to answer {theme}")

    def test_service_links_asking_for_a_new_window_open_numbered_page_windows(self):
        for what, request in [
            ("a link with a target", lambda: self.click("link-invoices-blank")),
            ("window.open", lambda: self.click("button-open-invoices")),
        ]:
            with self.subTest(what):
                label = self.open_page_window(request, self.service.url("/invoices"))
                self.assertIsNone(self.automation.eval(label, "return window.__FWH_DESKTOP__"))
                wait_until(lambda: self.title(label) == "Factures | Fernwhistle", 5, "the page's title")
                window = self.x_window(label)
                geometry = self.program.geometry(window)
                self.assertEqual((geometry.width, geometry.height), (1000, 800))
                # Framed by the window manager, and centred on the screen up to that frame.
                left, right, top, bottom = (int(v) for v in self.display.xprop(
                    "-id", str(window), "_NET_FRAME_EXTENTS").split("=")[1].split(","))
                self.assertGreater(top, 0)
                self.assertLessEqual(abs(geometry.x + 500 - SCREEN[0] // 2), left + right)
                self.assertLessEqual(abs(geometry.y + 400 - SCREEN[1] // 2), top + bottom)
                self.assertIn("minimum size: 480 by 400", self.display.xprop("-id", str(window), "WM_NORMAL_HINTS"))
                self.assert_dashboard_kept()

    def test_a_blank_pop_up_opens_an_empty_page_window_titled_with_the_product(self):
        label = self.open_page_window(self.blank_pop_up, "about:blank")
        self.assertEqual(self.automation.eval(label, "return document.body.childElementCount"), 0)
        time.sleep(QUIET)
        self.assertEqual(self.title(label), "Fernwhistle")

    def test_page_windows_take_the_theme_last_applied(self):
        for theme, background, dark in [("dark", (9, 9, 11), True), ("light", (253, 253, 253), False)]:
            with self.subTest(theme):
                self.apply_theme(theme)
                label = self.open_page_window(self.blank_pop_up, "about:blank")
                self.assertEqual(self.automation.eval(label, "return matchMedia('(prefers-color-scheme: dark)').matches"),
                                 dark)
                window = self.x_window(label)
                self.assertEqual(self.program.pixel(500, 400, window), background)

    def test_a_page_window_sends_nothing_to_another_host(self):
        label = self.open_page_window(lambda: self.click("link-invoices-blank"), self.service.url("/invoices"))
        self.automation.eval(label, "window.__marker = 'kept'")
        for what, navigate, expected in [
            ("a link", lambda: self.automation.eval(label, f"location.href = {json.dumps(self.elsewhere.url('/from-window'))}"),
             self.elsewhere.url("/from-window")),
            ("a form posted", lambda: self.submit(label, "post", self.elsewhere.url("/pay-from-window")),
             self.elsewhere.url("/pay-from-window")),
        ]:
            with self.subTest(what):
                before, received = len(self.home.opened()), len(self.elsewhere.requests())
                navigate()
                self.assertEqual(self.launches_after(before, 1), [expected])
                self.assertEqual(self.elsewhere.requests(received), [])
                self.assertEqual(self.automation.eval(label, "return [location.href, window.__marker]"),
                                 [self.service.url("/invoices"), "kept"])

    def test_a_new_window_to_another_host_goes_to_the_browser_and_opens_no_window(self):
        windows = self.labels()
        for what, request, expected in [
            ("window.open", lambda: self.automation.eval(
                "content", f"window.open({json.dumps(self.outside + '/invoices?popup=1')})"),
             self.outside + "/invoices?popup=1"),
            ("a link with a target", lambda: self.automation.eval("content", f"""
                const link = document.createElement('a');
                link.href = {json.dumps(self.outside + '/invoices?popup=2')};
                link.target = '_blank';
                document.body.append(link);
                link.click();"""), self.outside + "/invoices?popup=2"),
        ]:
            with self.subTest(what):
                before = len(self.home.opened())
                request()
                self.assertEqual(self.launches_after(before, 1), [expected])
                self.assertEqual(self.labels(), windows)
                self.assert_dashboard_kept()


if __name__ == "__main__":
    unittest.main()
