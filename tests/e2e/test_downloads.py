"""Downloads: where files land and under which names, what the title bar is
told, page windows opened only for a download, failed downloads, and opening
a finished one. The real program under Xvfb (with openbox) against the demo
service; the title bar's "download" events are listened to in the title bar
itself, files are read from the scratch home, launches from its recording
handler."""

import json
import shutil
import time
import unittest
import urllib.request
from pathlib import Path
from urllib.parse import unquote

from harness import wait_until, Program, ProgramTestCase

QUIET = 1.0  # how long a launch that must not happen is waited for
CUT_ANNOUNCED = 1024 * 1024  # what the demo service's cut downloads announce


def as_path(launched):
    """The file that the recording handler was given, as a path or a file address."""
    return Path(unquote(launched[len("file://"):]) if launched.startswith("file://") else launched)


class DownloadTestCase(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.listen_to_downloads()

    @classmethod
    def listen_to_downloads(cls):
        cls.automation.wait_for("titlebar", "return document.readyState === 'complete' "
                                "&& typeof desktopShell === 'object'")
        cls.automation.eval("titlebar", "window.__got = []; "
                            "await desktopShell.listen('download', status => window.__got.push(status))")

    def setUp(self):
        self.show_dashboard()

    # ---- helpers ----------------------------------------------------------------------------
    def served(self, path):
        with urllib.request.urlopen(self.service.url(path), timeout=10) as response:
            return response.read()

    def events(self):
        return self.automation.eval("titlebar", "return window.__got")

    def wait_events(self, since, count, timeout=15):
        """The title bar's "download" events after the first since, once there are count of them."""
        wait_until(lambda: len(self.events()) >= since + count, timeout, f"{count} download event(s)")
        return self.events()[since:]

    def chip(self):
        return self.automation.eval("titlebar", """
            const chip = document.getElementById('download');
            return [chip.hidden, chip.dataset.state, document.getElementById('file').textContent];""")

    def click_link(self, address, view="content", target=None):
        """A link of the view's document to address, clicked (in a new window for a target)."""
        self.automation.eval(view, f"""
            const link = document.createElement('a');
            link.href = {json.dumps(address)};
            {f"link.target = {json.dumps(target)};" if target else ""}
            document.body.append(link);
            link.click();""")

    def open_download(self, path, reveal):
        return self.automation.eval(
            "titlebar", f"return await desktopShell.invoke('open_download', {json.dumps({'path': path, 'reveal': reveal})})")

    def launches_after(self, before):
        time.sleep(QUIET)
        return self.home.opened()[before:]

    def page_windows(self):
        return {w["label"]: w for w in self.automation.windows() if w["label"].startswith("page-")}

    def download(self, element_id_or_address):
        """Starts a download from the dashboard; answers its two events."""
        since = len(self.events())
        if element_id_or_address.startswith("/"):
            self.click_link(element_id_or_address)
        else:
            self.automation.eval("content", f"document.getElementById({element_id_or_address!r}).click()")
        return self.wait_events(since, 2)

    @staticmethod
    def files(folder, stem):
        """The names in folder that begin with stem, the engine's temporary ones included."""
        return sorted(path.name for path in folder.glob(stem + "*"))


class Downloads(DownloadTestCase):
    # ---- where files go -----------------------------------------------------------------------
    def test_a_taken_name_gets_the_next_free_number(self):
        for element_id, served, present, expected in [
            ("link-report", "/files/report.pdf", ["report.pdf", "report (2).pdf", "report (3).pdf"], "report (4).pdf"),
            ("link-notes", "/files/notes", ["notes"], "notes (2)"),
        ]:
            with self.subTest(expected):
                for name in present:
                    (self.home.downloads / name).write_bytes(b"already here")
                target = self.home.downloads / expected
                self.assertEqual(self.download(element_id), [
                    {"state": "started", "name": expected, "path": None},
                    {"state": "done", "name": expected, "path": str(target)},
                ])
                self.assertEqual(target.read_bytes(), self.served(served))
                for name in present:
                    self.assertEqual((self.home.downloads / name).read_bytes(), b"already here")
                self.assertEqual(self.chip(), [False, "done", expected])

    def test_backups_go_to_their_own_folder_under_documents(self):
        self.assertFalse((self.home.documents / "Fernwhistle").exists())
        target = self.home.backups / "export.zip"
        self.assertEqual(self.download("link-backup")[1], {"state": "done", "name": "export.zip", "path": str(target)})
        self.assertEqual(target.read_bytes(), self.served("/api/backups/2024/export.zip"))
        self.assertFalse((self.home.downloads / "export.zip").exists())

    def test_a_proposed_name_never_leaves_the_folder(self):
        for proposed, expected in [("../../evil.txt", "evil.txt"), ("a/b.txt", "b.txt"), ("..", "download")]:
            with self.subTest(proposed):
                events = self.download("/files/named?name=" + urllib.request.quote(proposed, safe=""))
                self.assertEqual(events[1], {"state": "done", "name": expected,
                                             "path": str(self.home.downloads / expected)})
        self.assertEqual(sorted(path.name for path in self.home.root.rglob("evil.txt")), ["evil.txt"])
        self.assertFalse((self.home.downloads / "a").exists())

    def test_a_missing_downloads_folder_is_made_and_one_that_cannot_be_made_fails(self):
        downloads = self.home.downloads
        self.addCleanup(lambda: downloads.is_dir() or (downloads.unlink(missing_ok=True), downloads.mkdir()))
        # The folder that user-dirs.dirs names, not made yet.
        shutil.rmtree(downloads)
        self.assertEqual(self.download("link-notes")[1], {"state": "done", "name": "notes",
                                                          "path": str(downloads / "notes")})
        self.assertEqual((downloads / "notes").read_bytes(), self.served("/files/notes"))

        # A file where the folder should be: the download fails and the file stays as it was.
        shutil.rmtree(downloads)
        downloads.write_bytes(b"not a folder")
        self.assertEqual(self.download("link-notes")[1], {"state": "failed", "name": "notes", "path": None})
        self.assertEqual(downloads.read_bytes(), b"not a folder")

    # ---- failures ------------------------------------------------------------------------------
    def test_cut_and_cancelled_downloads_fail_and_are_never_opened(self):
        cut = self.download("link-cut")
        self.assertEqual(cut, [{"state": "started", "name": "cut.bin", "path": None},
                               {"state": "failed", "name": "cut.bin", "path": None}])
        hidden, state, text = self.chip()
        self.assertEqual((hidden, state), (False, "failed"))
        self.assertTrue(text.endswith("cut.bin"), text)

        since = len(self.events())
        self.automation.eval("content", "document.getElementById('link-slow').click()")
        started = self.wait_events(since, 1)[0]
        self.assertEqual(started["state"], "started")
        self.automation.request("cancel_downloads")
        # The name of a failure is the last segment of the address, whatever name the file had.
        self.assertEqual(self.wait_events(since, 2)[1], {"state": "failed", "name": "slow.bin", "path": None})
        self.assertFalse((self.home.downloads / started["name"]).exists())
        self.assertEqual(self.files(self.home.downloads, "cut"), [])

        before = len(self.home.opened())
        for name in ("cut.bin", started["name"]):
            for reveal in (False, True):
                self.assertIsNone(self.open_download(str(self.home.downloads / name), reveal))
        self.assertEqual(self.launches_after(before), [])

    def test_a_download_cut_short_leaves_no_file_and_its_next_try_takes_the_name(self):
        downloads, backups = self.home.downloads, self.home.backups
        # Leaves the home as it found it for the other tests: no backup folder, no partial.bin.
        self.addCleanup(lambda: (shutil.rmtree(self.home.documents / "Fernwhistle", ignore_errors=True),
                                 (downloads / "partial.bin").unlink(missing_ok=True)))
        for address, folder, name in [
            ("/files/partial.bin", downloads, "partial.bin"),  # the engine sees the cut itself
            # An HTTP/1.0 answer: the engine takes the closed connection for the
            # end and keeps the bytes; only the announced length tells.
            ("/files/partial.bin?http=1.0&sent=10", downloads, "partial.bin"),
            (f"/files/partial.bin?http=1.0&sent={CUT_ANNOUNCED // 2}", downloads, "partial.bin"),
            ("/api/backups/2024/cut.zip?http=1.0&sent=10", backups, "cut.zip"),
        ]:
            with self.subTest(address):
                self.assertEqual(self.download(address), [{"state": "started", "name": name, "path": None},
                                                          {"state": "failed", "name": name, "path": None}])
                self.assertEqual(self.files(folder, Path(name).stem), [])

        for address, target in [(f"/files/partial.bin?sent={CUT_ANNOUNCED}", downloads / "partial.bin"),
                                (f"/api/backups/2024/cut.zip?sent={CUT_ANNOUNCED}", backups / "cut.zip")]:
            with self.subTest(address):
                self.assertEqual(self.download(address)[1], {"state": "done", "name": target.name,
                                                             "path": str(target)})
                self.assertEqual(target.stat().st_size, CUT_ANNOUNCED)

        # A file that was there before the failed download is left as it was.
        before = (downloads / "partial.bin").read_bytes()
        self.assertEqual(self.download("/files/partial.bin?http=1.0&sent=10"),
                         [{"state": "started", "name": "partial (2).bin", "path": None},
                          {"state": "failed", "name": "partial.bin", "path": None}])
        self.assertEqual(self.files(downloads, "partial"), ["partial.bin"])
        self.assertEqual((downloads / "partial.bin").read_bytes(), before)

    def test_an_encoded_download_is_not_taken_for_a_cut_one(self):
        # The announced length is the encoded one, larger than the file written.
        target = self.home.downloads / "packed.bin"
        self.assertEqual(self.download("/files/packed.bin")[1], {"state": "done", "name": "packed.bin",
                                                                 "path": str(target)})
        self.assertEqual(target.stat().st_size, 64 * 1024)

    # ---- opening a finished download ----------------------------------------------------------
    def test_open_download_opens_or_shows_only_finished_downloads(self):
        done = self.download("/files/facture-0042.pdf")[1]
        self.assertEqual(done["state"], "done")
        path = Path(done["path"])
        (self.home.downloads / "other.pdf").write_bytes(path.read_bytes())

        before = len(self.home.opened())
        self.assertIsNone(self.open_download(str(self.home.downloads / "other.pdf"), False))
        self.assertEqual(self.launches_after(before), [])

        self.assertIsNone(self.open_download(str(path), False))
        self.home.wait_opened(lambda line: as_path(line) == path)
        # No file manager on this bus: the file's folder is opened instead.
        self.assertIsNone(self.open_download(str(path), True))
        self.home.wait_opened(lambda line: as_path(line) == path.parent)

    # ---- page windows ----------------------------------------------------------------------------
    def test_a_page_window_opened_only_for_a_download_is_hidden_then_closed(self):
        windows = set(self.page_windows())
        since = len(self.events())
        self.click_link("/files/slow.bin?chunks=4", target="_blank")  # about 1.5 s
        started = self.wait_events(since, 1)[0]
        self.assertEqual(started, {"state": "started", "name": "slow.bin", "path": None})
        transient = {label: w for label, w in self.page_windows().items() if label not in windows}
        self.assertEqual([w["visible"] for w in transient.values()], [False])
        done = self.wait_events(since, 2)[1]
        self.assertEqual(done["state"], "done")
        wait_until(lambda: not set(self.page_windows()) - windows, 5, "the page window to close")

        # The dashboard's own link of that kind behaves the same.
        since = len(self.events())
        self.automation.eval("content", "document.getElementById('link-download-blank').click()")
        self.assertEqual([e["state"] for e in self.wait_events(since, 2)], ["started", "done"])
        wait_until(lambda: not set(self.page_windows()) - windows, 5, "the page window to close")
        self.assertTrue(self.program.running)

    def open_invoices_window(self):
        windows = set(self.page_windows())
        self.click_link("/invoices", target="_blank")
        added = wait_until(lambda: set(self.page_windows()) - windows, 10, "a page window")
        label = added.pop()
        wait_until(lambda: self.page_windows()[label]["title"] == "Factures | Fernwhistle", 10, "its title")
        return label

    def test_a_page_window_that_showed_a_title_stays(self):
        label = self.open_invoices_window()
        since = len(self.events())
        self.click_link("/files/notes", view=label)
        self.assertEqual([e["state"] for e in self.wait_events(since, 2)], ["started", "done"])
        time.sleep(QUIET)
        self.assertTrue(self.page_windows()[label]["visible"])

    def test_the_end_of_a_download_is_reported_after_its_window_closed(self):
        label = self.open_invoices_window()
        since = len(self.events())
        self.click_link("/files/slow.bin?chunks=6", view=label)  # about 2.5 s
        self.assertEqual(self.wait_events(since, 1)[0]["state"], "started")
        self.automation.eval(label, f"document.title = 'closing {label}'")
        window = self.program.wait_window(f"^closing {label}$", visible=True)
        self.display.run("xdotool", "windowactivate", "--sync", str(window), "key", "alt+F4")
        wait_until(lambda: label not in self.page_windows(), 5, "the page window to close")
        done = self.wait_events(since, 2)[1]
        self.assertEqual(done["state"], "done")
        self.assertEqual(Path(done["path"]).stat().st_size, 6 * 16 * 1024)



class WithoutUserFolders(DownloadTestCase):
    """An account with no user-dirs.dirs and no Documents or Downloads folder yet."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The user folders are read once per run: start again on the bare account.
        cls.program.close()
        (cls.home.config / "user-dirs.dirs").unlink()
        cls.home.documents.rmdir()
        cls.home.downloads.rmdir()
        cls.program = Program(cls.display, cls.home).start()
        cls.automation = cls.program.connect()
        cls.listen_to_downloads()

    def test_downloads_and_backups_make_their_usual_folders(self):
        for element_id, target, served in [
            ("link-notes", self.home.home / "Downloads" / "notes", "/files/notes"),
            ("link-backup", self.home.home / "Documents" / "Fernwhistle" / "Sauvegardes" / "export.zip",
             "/api/backups/2024/export.zip"),
        ]:
            with self.subTest(element_id):
                self.assertEqual(self.download(element_id)[1], {"state": "done", "name": target.name,
                                                                "path": str(target)})
                self.assertEqual(target.read_bytes(), self.served(served))


if __name__ == "__main__":
    unittest.main()
