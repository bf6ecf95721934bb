"""Update checks and installation in the real program under Xvfb against the
demo service: what the manifest answers, the "update" events and the update
button of the title bar, the package download and its signature, and what
reaches the disk.

Each program makes one check, 10 s after it starts (the next comes 6 hours
later), so each scenario below runs one program. That a waiting release keeps
later checks from asking anything is shown at the level of one check, in
tests/updater/program.
"""

import base64
import ctypes
import os
import struct
import subprocess
import time
import unittest
from pathlib import Path

from harness import Display, Home, Program, Scratch, Service, wait_until

KEY_DIR = Path(os.environ["FWH_DEV_KEY_DIR"]) if os.environ.get("FWH_DEV_KEY_DIR") else None
FIRST_CHECK_DELAY = 10.0
MANIFEST = "/desktop/latest.json"

# Records the title bar's "update" events, each with the order of its keys.
LISTEN = """
if (!window.__updates) {
  window.__updates = [];
  await desktopShell.listen("update", (status) =>
    window.__updates.push({ keys: Object.keys(status), status }));
}
return true;
"""
UPDATES = "return window.__updates"
BUTTON = """
const button = document.getElementById("update");
return { hidden: button.hidden, shown: getComputedStyle(button).display !== "none",
         state: button.dataset.state ?? null, disabled: button.disabled,
         label: document.getElementById("update-label").textContent };
"""


def minisign_signature(package, secret_key, scratch, trusted_comment):
    """The manifest's form of a signature made by minisign: base64 of the .minisig text."""
    signature = scratch / (package.name + ".minisig")
    subprocess.run(["minisign", "-S", "-s", str(secret_key), "-m", str(package), "-x", str(signature),
                    "-t", trusted_comment], check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return base64.b64encode(signature.read_bytes()).decode()


class CreatedNames:
    """Names created directly in a folder, as inotify reports them: also those
    that are gone again by the time anyone looks."""

    IN_MOVED_TO = 0x80
    IN_CREATE = 0x100
    IN_NONBLOCK = 0o4000
    HEADER = struct.Struct("iIII")

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self.libc.inotify_add_watch(self.fd, bytes(folder), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.seen = []

    def names(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return list(self.seen)
            offset = 0
            while offset < len(data):
                _, _, _, length = self.HEADER.unpack_from(data, offset)
                offset += self.HEADER.size
                self.seen.append(data[offset:offset + length].rstrip(b"\0").decode())
                offset += length

    def close(self):
        os.close(self.fd)


def files_holding(folder, marker):
    """Files anywhere under folder whose bytes contain marker."""
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = Path(root) / name
            try:
                if path.is_file() and not path.is_symlink() and marker in path.read_bytes():
                    found.append(path)
            except OSError:
                pass
    return found


@unittest.skipUnless(KEY_DIR, "FWH_DEV_KEY_DIR is not set: run the end-to-end tests through CTest")
class Updates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch("updates")
        cls.packages = cls.scratch.path / "packages"
        cls.packages.mkdir()
        # Bytes that appear nowhere else, so that a copy of a package on disk can be found.
        cls.marker = b"fernwhistle-package-" + os.urandom(12).hex().encode()
        package = b"MZ" + cls.marker + bytes(range(256))
        cls.signed = cls.packages / "Fernwhistle_0.5.0_signed.exe"
        cls.signed.write_bytes(package)
        cls.stranger = cls.packages / "Fernwhistle_0.5.0_stranger.exe"
        cls.stranger.write_bytes(package)
        stranger_key = cls.scratch.path / "stranger.key"
        subprocess.run(["minisign", "-G", "-W", "-p", str(cls.scratch.path / "stranger.pub"),
                        "-s", str(stranger_key)], check=True, stdin=subprocess.DEVNULL, capture_output=True)
        comment = "timestamp:1767225600\tversion:0.5.0\tfile:setup.exe"
        cls.signatures = {
            cls.signed.name: minisign_signature(cls.signed, KEY_DIR / "fernwhistle.key", cls.scratch.path, comment),
            cls.stranger.name: minisign_signature(cls.stranger, stranger_key, cls.scratch.path, comment),
        }
        cls.display = Display().start()
        cls.home = Home().start()
        cls.service = Service(packages=cls.packages).start()

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.home.stop()
        cls.display.stop()
        cls.scratch.cleanup()

    # ---- one program per scenario ---------------------------------------------------------------
    def start_program(self):
        """The program with a temporary folder of its own, its title bar listening for "update"."""
        self.temporary = Scratch("program-tmp")
        self.addCleanup(self.temporary.cleanup)
        self.created = CreatedNames(self.temporary.path)
        self.addCleanup(self.created.close)
        self.mark = self.service.mark()
        self.started = time.time()
        program = Program(self.display, self.home, env={"TMPDIR": str(self.temporary.path)}).start()
        self.addCleanup(program.close)
        self.automation = program.connect()
        self.automation.wait_for("titlebar", "return document.readyState === 'complete' && !!window.desktopShell")
        self.assertTrue(self.automation.eval("titlebar", LISTEN))
        return program

    def wait_first_check(self):
        check = self.service.wait_request(lambda r: r.path == MANIFEST, since=self.mark,
                                          timeout=FIRST_CHECK_DELAY + 10)
        self.assertGreaterEqual(check.time - self.started, FIRST_CHECK_DELAY)
        return check

    def titlebar(self, script):
        return self.automation.eval("titlebar", script)

    def pending_update(self):
        return self.titlebar('return await desktopShell.invoke("pending_update")')

    def install_update(self):
        return self.titlebar('return await desktopShell.invoke("install_update")')

    def updates(self):
        return self.titlebar(UPDATES)

    def button(self):
        return self.titlebar(BUTTON)

    def wait_button_shown(self):
        return wait_until(lambda: (lambda button: button if not button["hidden"] else None)(self.button()), 10,
                          "the update button")

    def wait_updates(self, count):
        return wait_until(lambda: (lambda seen: seen if len(seen) >= count else None)(self.updates()), 10,
                          f"{count} update events")

    def offer(self, package_name):
        """The manifest names release v0.5.0 with a package for this platform."""
        self.service.set_manifest(200, {
            "version": "v0.5.0",
            "notes": "Corrections",
            "pub_date": "2026-01-01T00:00:00Z",
            "platforms": {"linux-x86_64": {
                "url": self.service.url(f"/desktop/packages/{package_name}"),
                "signature": self.signatures.get(package_name, "no signature here"),
            }},
        })

    def assert_status(self, event, state):
        self.assertEqual(event, {"keys": ["state", "version"], "status": {"state": state, "version": "0.5.0"}})

    def package_requests(self, name):
        return [r for r in self.service.requests(self.mark) if r.path == f"/desktop/packages/{name}"]

    def assert_package_never_on_disk(self):
        self.assertEqual([name for name in self.created.names() if name.startswith("fernwhistle-update-")], [])
        self.assertEqual(files_holding(self.temporary.path, self.marker), [])
        self.assertEqual(files_holding(self.home.root, self.marker), [])

    # ---- no release ------------------------------------------------------------------------------------
    def test_no_content_is_no_update(self):
        self.service.set_manifest(204)
        program = self.start_program()
        self.wait_first_check()
        time.sleep(1.0)  # time enough for an event that should not come
        self.assertEqual(self.updates(), [])
        self.assertIsNone(self.pending_update())
        # Nothing to install: null, and still no event.
        self.assertIsNone(self.install_update())
        time.sleep(0.5)
        self.assertEqual(self.updates(), [])
        self.assertTrue(self.button()["hidden"])
        self.assertTrue(program.running)

    def test_a_missing_manifest_is_no_update(self):
        self.service.set_manifest(404)
        program = self.start_program()
        self.wait_first_check()
        time.sleep(1.0)
        self.assertEqual(self.updates(), [])
        self.assertIsNone(self.pending_update())
        self.assertTrue(self.button()["hidden"])
        self.assertTrue(program.running)

    # ---- a release --------------------------------------------------------------------------------------
    def test_a_release_is_announced_kept_and_lost_with_a_package_answered_404(self):
        self.offer("Fernwhistle_0.5.0_missing.exe")
        program = self.start_program()
        self.wait_first_check()
        [available] = self.wait_updates(1)
        self.assert_status(available, "available")
        self.assertEqual(self.pending_update(), "0.5.0")
        button = self.wait_button_shown()
        self.assertEqual((button["shown"], button["state"], button["disabled"]), (True, "available", False))
        self.assertIn("0.5.0", button["label"])

        # A title bar that starts after the event has missed it: it asks pending_update and shows the button.
        self.titlebar("window.__reloaded = false; setTimeout(() => location.reload(), 0); return null")
        self.automation.wait_for("titlebar", "return window.__reloaded === undefined && document.readyState === 'complete'")
        button = self.wait_button_shown()
        self.assertEqual((button["state"], button["disabled"]), ("available", False))
        self.assertIn("0.5.0", button["label"])
        self.assertEqual([r.path for r in self.service.requests(self.mark) if r.path == MANIFEST], [MANIFEST],
                         "no second check: the button came from pending_update")

        self.assertTrue(self.titlebar(LISTEN))
        self.assertIsNone(self.install_update())
        installing, failed = self.wait_updates(2)
        self.assert_status(installing, "installing")
        self.assert_status(failed, "failed")
        self.assertEqual(len(self.package_requests("Fernwhistle_0.5.0_missing.exe")), 1)
        self.assertIsNone(self.pending_update())
        self.assertEqual(self.button()["state"], "failed")
        time.sleep(0.5)
        self.assertEqual(len(self.updates()), 2)
        self.assertTrue(program.running)

    def test_a_package_signed_with_another_key_never_reaches_the_disk(self):
        self.offer(self.stranger.name)
        program = self.start_program()
        self.wait_first_check()
        self.wait_updates(1)
        # The user's click on the title bar's own button.
        self.titlebar('document.getElementById("update").click(); return null')
        _, installing, failed = self.wait_updates(3)
        self.assert_status(installing, "installing")
        self.assert_status(failed, "failed")
        self.assertEqual(len(self.package_requests(self.stranger.name)), 1)
        button = self.button()
        self.assertEqual((button["state"], button["disabled"], button["shown"]), ("failed", False, True))
        self.assertIsNone(self.pending_update())
        self.assert_package_never_on_disk()
        self.assertTrue(program.running)

    def test_a_well_signed_package_is_written_only_after_it_verified_and_no_installer_starts_on_linux(self):
        self.offer(self.signed.name)
        program = self.start_program()
        self.wait_first_check()
        self.wait_updates(1)
        self.assertIsNone(self.install_update())
        _, installing, failed = self.wait_updates(3)
        self.assert_status(installing, "installing")
        self.assert_status(failed, "failed")
        self.assertEqual(len(self.package_requests(self.signed.name)), 1)
        # Verified, the package went into a new folder of the temporary folder for
        # the installer start, which this system refuses; the folder is gone again.
        written = [name for name in self.created.names() if name.startswith("fernwhistle-update-")]
        self.assertEqual(len(written), 1, self.created.names())
        self.assertFalse((self.temporary.path / written[0]).exists())
        self.assertEqual(files_holding(self.temporary.path, self.marker), [])
        self.assertIsNone(self.pending_update())
        self.assertTrue(program.running)


if __name__ == "__main__":
    unittest.main()
