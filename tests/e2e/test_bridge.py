"""The page bridge: what the program's local pages can call, and that remote
pages (the service's, and remote frames inside a local page) reach nothing."""

import json
import unittest

from harness import ProgramTestCase


def invoke(command, args=None):
    """Script that calls a command and answers {"ok": value} or {"error": message}."""
    return (f"try {{ return {{ ok: await desktopShell.invoke({json.dumps(command)}, {json.dumps(args or {})}) }}; }}"
            " catch (error) { return { error: error.message }; }")


class Bridge(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.automation.wait_for("content", "return location.pathname === '/dashboard'")
        cls.automation.wait_for("titlebar", "return document.getElementById('name').textContent !== 'Fernwhistle'")

    def test_local_pages_call_the_six_commands(self):
        ask = lambda command, args=None: self.automation.eval("titlebar", invoke(command, args))
        self.assertEqual(ask("page_title"), {"ok": "Tableau de bord"})
        self.assertEqual(ask("saved_theme"), {"ok": "light"})
        self.assertEqual(ask("show_window"), {"ok": None})
        self.assertEqual(ask("pending_update"), {"ok": None})
        self.assertEqual(ask("install_update"), {"ok": None})
        self.assertEqual(ask("open_download", {"path": "/etc/hostname", "reveal": False}), {"ok": None})
        self.assertEqual(self.home.opened(), [], "a file that did not finish downloading here is never opened")
        self.assertIn("reveal", ask("open_download", {"path": "/etc/hostname", "reveal": 1})["error"])
        self.assertIn("not found", ask("Page_title")["error"])

        windows = {w["label"]: w for w in self.automation.windows()}
        self.assertTrue(windows["main"]["visible"])

    def test_built_in_commands_follow_the_permission_table(self):
        ask = lambda command, args=None: self.automation.eval("titlebar", invoke(command, args))
        self.assertEqual(ask("plugin:window|is_maximized"), {"ok": False})
        self.assertEqual(ask("plugin:app|version"), {"ok": "0.4.0"})
        for refused in ("plugin:window|set_title", "plugin:autostart|enable", "plugin:updater|check",
                        "plugin:window|Close", "plugin:window|close "):
            self.assertIn("not allowed", ask(refused).get("error", ""), refused)
        self.assertIn("tray", ask("plugin:tray|new")["error"])

    def test_a_call_without_this_launchs_key_is_refused(self):
        reply = self.automation.eval("titlebar", """
            return await new Promise((resolve) => {
              // The page's own calls may answer meanwhile: wait for this call's reply.
              document.addEventListener("shell:reply", (e) => {
                const reply = JSON.parse(e.detail);
                if (reply.id === 999999) resolve(reply);
              });
              document.dispatchEvent(new CustomEvent("shell:invoke",
                { detail: JSON.stringify({ id: 999999, key: "not-the-key", cmd: "show_window", args: {} }) }));
            });""")
        self.assertEqual(reply["ok"], False)
        self.assertIn("invoke key", reply["error"])

    def probe_results(self, frame, since):
        request = self.service.wait_request(
            lambda r: r.path == "/__report" and r.query.get("probe") == frame, since=since, timeout=20)
        return json.loads(request.query["results"])

    def test_the_service_page_reaches_nothing(self):
        mark = self.service.mark()
        self.automation.eval("content", f"location.href = {self.service.url('/bridge-probe')!r}; return null")
        results = self.probe_results("top", mark)
        self.assertTrue(results)
        self.assertEqual({name: got for name, got in results.items() if got != "nothing"}, {})
        self.automation.eval("content", f"location.href = {self.service.url('/dashboard')!r}; return null")
        self.automation.wait_for("content", "return location.pathname === '/dashboard'")

    def test_a_remote_frame_inside_a_local_page_reaches_nothing(self):
        mark = self.service.mark()
        probe = self.service.url("/bridge-probe").replace("127.0.0.1", "localhost")
        self.automation.eval("titlebar", f"""
            const frame = document.createElement("iframe");
            frame.id = "probe";
            frame.src = {probe!r};
            document.body.append(frame);
            return null;""")
        results = self.probe_results("sub", mark)
        self.assertTrue(results)
        self.assertEqual({name: got for name, got in results.items() if got != "nothing"}, {})
        self.automation.eval("titlebar", "document.getElementById('probe').remove(); return null")


if __name__ == "__main__":
    unittest.main()
