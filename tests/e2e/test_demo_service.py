"""The demo service: what it serves, its request log, the manifest switch, the
downloads that misbehave on purpose, and the reports its pages send from a
real browser."""

import http.client
import io
import json
import os
import re
import signal
import socket
import struct
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zipfile
from pathlib import Path

import harness

# Every element the end-to-end tests click, and where it leads.
DASHBOARD_ELEMENTS = {
    "link-invoices": ("/invoices", ""),
    "link-invoices-blank": ("/invoices", "_blank"),
    "link-outside": ("https://example.org/", ""),
    "link-mailto": ("mailto:support@fernwhistle.example?subject=Bonjour", ""),
    "link-tel": ("tel:+33612345678", ""),
    "link-wa-short": ("https://wa.me/33612345678?text=Bonjour", ""),
    "link-wa-api": ("https://api.whatsapp.com/send?phone=33612345678&text=Bonjour%20vous", ""),
    "link-whatsapp": ("whatsapp://send?phone=33612345678&text=Bonjour", ""),
    "link-ftp": ("ftp://ftp.example.org/pub/tarifs.pdf", ""),
    "link-file": ("file:///etc/hostname", ""),
    "link-report": ("/files/report.pdf", ""),
    "link-notes": ("/files/notes", ""),
    "link-backup": ("/api/backups/2024/export.zip", ""),
    "link-cut": ("/files/cut.bin", ""),
    "link-slow": ("/files/slow.bin", ""),
    "link-download-blank": ("/files/facture-0042.pdf", "_blank"),
}
OTHER_ELEMENTS = ("button-open-invoices", "frame-embed", "theme-light", "theme-dark", "theme-system")


def service_on_any_port(**options):
    # No program is started here, so the service need not be on the test origin's port.
    return harness.Service(port=0, **options)


def fetch(url, method="GET", headers=None, data=None):
    """(status, headers, body) without following redirects or raising on errors."""
    class NoRedirect(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None
    request = urllib.request.Request(url, method=method, headers=headers or {}, data=data)
    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(request, timeout=10) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def title_of(html):
    return re.search(rb"<title>(.*?)</title>", html).group(1).decode()


class ServedContent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = service_on_any_port()
        cls.addClassCleanup(cls.service.close)
        cls.service.start()

    def get(self, path, **options):
        return fetch(self.service.url(path), **options)

    def test_pages(self):
        status, headers, _ = self.get("/")
        self.assertEqual((status, headers["Location"]), (302, "/dashboard"))

        status, headers, body = self.get("/dashboard")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        self.assertEqual(title_of(body), "Tableau de bord | Fernwhistle")
        self.assertGreater(len(body), 20_000)
        for ident in [*DASHBOARD_ELEMENTS, *OTHER_ELEMENTS]:
            self.assertIn(f'id="{ident}"'.encode(), body, ident)
        # The widget comes from the other name of this machine.
        self.assertIn(f'src="http://localhost:{self.service.port}/embed"'.encode(), body)
        _, _, by_name = fetch(f"http://localhost:{self.service.port}/dashboard")
        self.assertIn(f'src="http://127.0.0.1:{self.service.port}/embed"'.encode(), by_name)

        status, _, body = self.get("/invoices")
        self.assertEqual((status, title_of(body)), (200, "Factures | Fernwhistle"))
        status, _, body = fetch(f"http://localhost:{self.service.port}/embed")
        self.assertEqual(status, 200)
        self.assertIn(b'reportFrame("sub")', body)
        self.assertEqual(self.get("/no/such/page")[0], 404)

    def test_favicon_is_an_icon(self):
        status, headers, body = self.get("/favicon.ico")
        self.assertEqual((status, headers["Content-Type"]), (200, "image/x-icon"))
        reserved, kind, count = struct.unpack("<HHH", body[:6])
        self.assertEqual((reserved, kind, count), (0, 1, 1))
        size, offset = struct.unpack("<II", body[14:22])
        self.assertEqual(body[offset:offset + 8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(offset + size, len(body))

    def test_downloads(self):
        cases = [
            ("/files/report.pdf", "application/pdf", "report.pdf"),
            ("/files/facture-0042.pdf", "application/pdf", "facture-0042.pdf"),
            ("/files/notes", "application/octet-stream", "notes"),
            ("/api/backups/2024/export.zip", "application/zip", "export.zip"),
        ]
        for path, kind, name in cases:
            with self.subTest(path):
                status, headers, body = self.get(path)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], kind)
                self.assertEqual(headers["Content-Disposition"], f'attachment; filename="{name}"')
                self.assertEqual(int(headers["Content-Length"]), len(body))
                if kind == "application/pdf":
                    self.assertTrue(body.startswith(b"%PDF-1.4") and body.rstrip().endswith(b"%%EOF"))
                if kind == "application/zip":
                    with zipfile.ZipFile(io.BytesIO(body)) as archive:
                        self.assertIsNone(archive.testzip())
                        invoices = json.loads(archive.read("invoices.json"))
                        self.assertGreater(len(invoices), 50)

    def test_theme_cookie_reaches_the_rendered_page(self):
        cases = [
            (None, "light"),
            ("theme=dark", "dark"),
            ("session=1; theme=system", "system"),
            ("theme=Dark", "light"),
            ("mytheme=dark", "light"),
        ]
        for cookie, theme in cases:
            with self.subTest(cookie=cookie):
                _, _, body = self.get("/dashboard", headers={"Cookie": cookie} if cookie else {})
                self.assertIn(f'<html lang="fr" data-theme="{theme}">'.encode(), body)

    def test_every_request_is_one_flushed_log_line(self):
        since = self.service.mark()
        before = time.time()
        self.get("/__report?frame=main&desktop=true")
        fetch(self.service.url("/__control"), method="POST", data=b'{}')
        self.get("/files/notes?x=%20y")
        after = time.time()
        # Read while the service runs: each line is on disk once answered.
        lines = self.service.log_path.read_text().splitlines()[since:]
        self.assertEqual(len(lines), 3)
        for line in lines:
            self.assertRegex(line, r"^\d+\.\d{3} [A-Z]+ /")
        requests = self.service.requests(since)
        self.assertEqual([(r.method, r.target) for r in requests],
                         [("GET", "/__report?frame=main&desktop=true"), ("POST", "/__control"),
                          ("GET", "/files/notes?x=%20y")])
        for request in requests:
            self.assertGreaterEqual(request.time, round(before, 3) - 0.001)
            self.assertLessEqual(request.time, after + 0.001)
        self.assertEqual(requests[0].query, {"frame": "main", "desktop": "true"})
        self.assertEqual(self.get("/__report?loaded=1&t=5")[0], 204)

    def test_manifest_switch(self):
        def manifest():
            return self.get("/desktop/latest.json")

        status, _, body = manifest()
        self.assertEqual((status, body), (204, b""))

        self.service.set_manifest(404)
        self.assertEqual(manifest()[0], 404)

        release = {"version": "0.5.0", "platforms": {"windows-x86_64": {"url": "http://x/p.exe", "signature": "c2ln"}}}
        self.service.set_manifest(200, release)
        status, headers, body = manifest()
        self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
        self.assertEqual(json.loads(body), release)

        self.service.set_manifest(200, '{"version": "v0.5.0",  broken')
        self.assertEqual(manifest()[2], b'{"version": "v0.5.0",  broken')

        # A control request that makes no sense is refused and changes nothing.
        for bad in (b"not json", b"[]", b'{"manifest": {"status": 700}}', b'{"manifest": {"status": "200"}}',
                    b'{"manifest": 204}'):
            with self.subTest(bad=bad):
                status, _, _ = fetch(self.service.url("/__control"), method="POST", data=bad)
                self.assertEqual(status, 400)
                self.assertEqual(manifest()[2], b'{"version": "v0.5.0",  broken')

        self.service.set_manifest(204)
        self.assertEqual(manifest()[:3:2], (204, b""))

    def test_cut_download_ends_before_its_announced_length(self):
        for target, version, name, sent in [
            ("/files/cut.bin", 11, "cut.bin", 256 * 1024),
            ("/files/cut.bin?sent=10&http=1.0", 10, "cut.bin", 10),
            ("/api/backups/2024/cut.zip?sent=0", 11, "cut.zip", 0),
        ]:
            with self.subTest(target):
                connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=10)
                connection.request("GET", target)
                response = connection.getresponse()
                self.assertEqual((response.version, response.getheader("Content-Disposition")),
                                 (version, f'attachment; filename="{name}"'))
                self.assertEqual(int(response.getheader("Content-Length")), 1024 * 1024)
                with self.assertRaises(http.client.IncompleteRead) as cut:
                    response.read()
                self.assertEqual(len(cut.exception.partial), sent)
                connection.close()

        # All of it is a complete download.
        with urllib.request.urlopen(self.service.url(f"/files/cut.bin?sent={1024 * 1024}"), timeout=10) as response:
            self.assertEqual(len(response.read()), 1024 * 1024)

    def test_slow_download_trickles_without_blocking_others(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=10)
        connection.request("GET", "/files/slow.bin")
        response = connection.getresponse()
        total = int(response.getheader("Content-Length"))
        self.assertEqual(response.getheader("Content-Disposition"), 'attachment; filename="slow.bin"')
        started = time.monotonic()
        received = len(response.read1(65536))
        while time.monotonic() - started < 1.2:
            received += len(response.read1(65536))
        # 16 KiB every 0.5 s: about 20 s for the whole file.
        self.assertGreater(received, 0)
        self.assertLessEqual(received, 4 * 16 * 1024)
        self.assertGreater(total / 16384 * 0.5, 15)

        asked = time.monotonic()
        self.assertEqual(self.get("/favicon.ico")[0], 200)
        self.assertLess(time.monotonic() - asked, 1.0)
        connection.close()  # a client that cancels
        self.assertEqual(self.get("/dashboard")[0], 200)


class Packages(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="fwh-packages-"))
        (self.folder / "packages").mkdir()
        (self.folder / "packages" / "Fernwhistle_0.5.0_x64-setup.exe").write_bytes(b"MZ" + bytes(range(256)))
        (self.folder / "secret.txt").write_text("outside the package folder")
        self.addCleanup(lambda: __import__("shutil").rmtree(self.folder))

    def test_packages_from_the_folder_and_nothing_else(self):
        with service_on_any_port(packages=self.folder / "packages") as service:
            status, _, body = fetch(service.url("/desktop/packages/Fernwhistle_0.5.0_x64-setup.exe"))
            self.assertEqual((status, body), (200, b"MZ" + bytes(range(256))))
            # Added after the start: served too.
            (self.folder / "packages" / "late.zip").write_bytes(b"PK\x03\x04")
            self.assertEqual(fetch(service.url("/desktop/packages/late.zip"))[2], b"PK\x03\x04")
            for path in ("/desktop/packages/missing.exe", "/desktop/packages/..%2Fsecret.txt",
                         "/desktop/packages/%2E%2E/secret.txt", "/desktop/packages/"):
                with self.subTest(path):
                    self.assertEqual(fetch(service.url(path))[0], 404)

        with service_on_any_port() as service:
            self.assertEqual(fetch(service.url("/desktop/packages/late.zip"))[0], 404)

    def test_manifest_file_at_start(self):
        manifest = self.folder / "latest.json"
        manifest.write_bytes(b'{"version":"1.0.0","url":"u","signature":"s"}\n')
        with service_on_any_port(manifest_file=manifest) as service:
            status, _, body = fetch(service.url("/desktop/latest.json"))
            self.assertEqual((status, body), (200, manifest.read_bytes()))


class Lifecycle(unittest.TestCase):
    def test_stops_cleanly_on_term_and_interrupt_even_while_trickling(self):
        service = service_on_any_port()
        self.addCleanup(service.close)
        for stop_signal in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(stop_signal.name):
                service.start()
                slow = socket.create_connection(("127.0.0.1", service.port))
                slow.sendall(b"GET /files/slow.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                self.assertTrue(slow.recv(1024).startswith(b"HTTP/1.1 200"))
                process = service.process
                process.send_signal(stop_signal)
                self.assertEqual(process.wait(5), 0)
                slow.close()
                service.stop()
                # The port is free again at once.
                with self.assertRaises(ConnectionRefusedError):
                    socket.create_connection(("127.0.0.1", service.port), timeout=2)
        # One log across restarts.
        self.assertEqual([r.target for r in service.requests()], ["/files/slow.bin"] * 2)

    def test_a_port_in_use_is_reported(self):
        with service_on_any_port() as first:
            second = harness.Service(port=first.port)
            self.addCleanup(second.close)
            with self.assertRaisesRegex(RuntimeError, "Address already in use"):
                second.start()


class InABrowser(unittest.TestCase):
    """The dashboard in headless Chromium: reports, the theme control, the links."""

    @classmethod
    def setUpClass(cls):
        cls.service = service_on_any_port()
        cls.addClassCleanup(cls.service.close)
        cls.service.start()

    def open(self, path="/dashboard"):
        browser = harness.Browser(self.service.url(path)).start()
        self.addCleanup(browser.stop)
        return browser

    def test_reports_at_load(self):
        since = self.service.mark()
        self.open()
        loaded = self.service.wait_request(lambda r: r.path == "/__report" and "loaded" in r.query, 30, since)
        main = self.service.wait_request(lambda r: r.query.get("frame") == "main", 5, since)
        sub = self.service.wait_request(lambda r: r.query.get("frame") == "sub", 10, since)
        self.assertEqual(main.query["desktop"], "undefined")
        self.assertEqual(sub.query["desktop"], "undefined")
        self.assertEqual(loaded.query["loaded"], "1")
        # The main frame reported before its first frame was painted, by the page's clock.
        self.assertLessEqual(int(main.query["t"]), int(loaded.query["t"]))
        # The page's own clock, in ms, against the log's.
        self.assertLess(abs(int(loaded.query["t"]) / 1000 - loaded.time), 2)

    def test_report_carries_the_desktop_flag(self):
        browser = self.open()
        browser.wait_for("document.readyState === 'complete'")
        browser.send("Page.enable")
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": "window.__FWH_DESKTOP__ = true;"})
        since = self.service.mark()
        browser.evaluate("location.reload()")
        main = self.service.wait_request(lambda r: r.query.get("frame") == "main", 20, since)
        self.assertEqual(main.query["desktop"], "true")

    def test_theme_control_sets_the_cookie_and_the_page_follows(self):
        browser = self.open()
        browser.wait_for("document.readyState === 'complete'")
        background = "getComputedStyle(document.body).backgroundColor"
        self.assertEqual(browser.evaluate(background), "rgb(253, 253, 253)")

        browser.evaluate("document.getElementById('theme-dark').click()")
        self.assertEqual(browser.evaluate("document.cookie"), "theme=dark")
        self.assertEqual(browser.evaluate(background), "rgb(9, 9, 11)")
        self.assertEqual(browser.evaluate("document.getElementById('theme-dark').getAttribute('aria-pressed')"), "true")
        cookie = browser.send("Network.getCookies", {"urls": [self.service.origin]})["cookies"][0]
        self.assertEqual((cookie["name"], cookie["value"], cookie["path"], cookie["sameSite"]),
                         ("theme", "dark", "/", "Lax"))
        self.assertAlmostEqual(cookie["expires"] - time.time(), 31536000, delta=60)

        # The cookie goes with the next request: the page comes back dark.
        since = self.service.mark()
        browser.evaluate("location.reload()")
        self.service.wait_request(lambda r: r.query.get("loaded") == "1", 30, since)
        self.assertEqual(browser.wait_for("document.readyState === 'complete' && document.documentElement.dataset.theme"), "dark")

        browser.evaluate("document.getElementById('theme-system').click()")
        self.assertEqual(browser.evaluate("document.cookie"), "theme=system")
        for scheme, colour in (("dark", "rgb(9, 9, 11)"), ("light", "rgb(253, 253, 253)")):
            browser.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            self.assertEqual(browser.evaluate(background), colour)

    def test_elements_and_what_they_open(self):
        browser = self.open()
        browser.wait_for("document.readyState === 'complete'")
        found = browser.evaluate("""
            Object.fromEntries([...document.querySelectorAll('.test-list a')].map(
                (a) => [a.id, [a.getAttribute('href'), a.getAttribute('target') || '']]))""")
        self.assertEqual({k: tuple(v) for k, v in found.items()}, DASHBOARD_ELEMENTS)
        # The table is built by the page's script.
        self.assertEqual(browser.evaluate("document.querySelectorAll('#invoice-rows tr').length"), 12)
        self.assertEqual(browser.evaluate("document.getElementById('frame-embed').src"),
                         f"http://localhost:{self.service.port}/embed")

        since = self.service.mark()
        browser.evaluate("document.getElementById('button-open-invoices').click()", user_gesture=True)
        self.service.wait_request(lambda r: r.path == "/invoices", 20, since)


if __name__ == "__main__":
    unittest.main()
