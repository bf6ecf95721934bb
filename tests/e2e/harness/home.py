"""A scratch home with its own session bus and a recording handler for links
and files."""

import os
import subprocess

from .processes import Scratch, Started, base_environment, read_line, spawn, stop_process, wait_until


RECORDED_SCHEMES = ("http", "https", "mailto", "tel", "whatsapp")
RECORDED_TYPES = ("application/pdf", "inode/directory", "application/zip", "application/octet-stream")
RECORDER_DESKTOP = "fwh-test-recorder.desktop"
# The environment variables the program sets for itself and its engine.
ENGINE_SETTINGS = ("GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "JSC_numberOfGCMarkers")


class Home(Started):
    """A scratch HOME with XDG folders, user directories and a private D-Bus
    session bus. The default handler for the recorded schemes and file types is
    a script that appends its arguments, one invocation per line, to a log.

    whatsapp=False leaves the "whatsapp" scheme without any handler.
    dark=True makes GTK prefer the dark theme (the system theme being dark).
    """

    def __init__(self, whatsapp=True, dark=False):
        self.schemes = tuple(s for s in RECORDED_SCHEMES if whatsapp or s != "whatsapp")
        self.dark = dark
        self.scratch = None
        self.bus = None
        self.bus_address = None

    def start(self):
        self.scratch = Scratch("home")
        root = self.scratch.path
        self.root = root
        self.home = root / "home"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.config_dirs = root / "xdg-config"
        self.data_dirs = root / "xdg-data"
        self.runtime = root / "runtime"
        self.documents = self.home / "Documents"
        self.downloads = self.home / "Downloads"
        self.opened_log = root / "opened.log"
        self.opened_environment_log = root / "opened-environment.log"
        for folder in (self.config, self.data / "applications", self.cache, self.config_dirs,
                       self.data_dirs, self.documents, self.downloads):
            folder.mkdir(parents=True)
        self.runtime.mkdir(mode=0o700)
        (self.config / "user-dirs.dirs").write_text(
            'XDG_DOCUMENTS_DIR="$HOME/Documents"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        if self.dark:
            (self.config / "gtk-3.0").mkdir()
            (self.config / "gtk-3.0" / "settings.ini").write_text(
                "[Settings]\ngtk-application-prefer-dark-theme=1\n")
        self._install_recorder()
        try:
            self._start_bus()
        except BaseException:
            self.stop()
            raise
        return self

    def _install_recorder(self):
        recorder = self.root / "record-open"
        # Also notes the program's own engine settings, which a launched program must not inherit.
        settings = " ".join(f"{name}=${{{name}-unset}}" for name in ENGINE_SETTINGS)
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.opened_log}"\n'
                            f'echo "{settings}" >> "{self.opened_environment_log}"\n')
        recorder.chmod(0o755)
        types = [f"x-scheme-handler/{scheme}" for scheme in self.schemes] + list(RECORDED_TYPES)
        (self.data / "applications" / RECORDER_DESKTOP).write_text(
            "[Desktop Entry]\nType=Application\nName=Fernwhistle test recorder\n"
            f"Exec={recorder} %u\nMimeType={';'.join(types)};\nNoDisplay=true\n")
        defaults = "".join(f"{kind}={RECORDER_DESKTOP}\n" for kind in types)
        (self.config / "mimeapps.list").write_text("[Default Applications]\n" + defaults)

    def _start_bus(self):
        address = f"unix:path={self.root / 'bus'}"
        self.bus = spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}",
                           "--print-address=1"],
                          env=self._xdg_env(), stdout=subprocess.PIPE,
                          stderr=self.root / "dbus.log")
        self.bus_address = read_line(self.bus.stdout, 20, "the session bus address")

    def stop(self):
        if self.bus:
            stop_process(self.bus)
            self.bus.stdout.close()
            self.bus = None
        if self.scratch:
            self.scratch.cleanup()

    def _xdg_env(self):
        system_data = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        return dict(
            base_environment(),
            HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.config),
            XDG_DATA_HOME=str(self.data),
            XDG_CACHE_HOME=str(self.cache),
            XDG_CONFIG_DIRS=str(self.config_dirs),
            XDG_DATA_DIRS=f"{self.data_dirs}:{system_data}",
            XDG_RUNTIME_DIR=str(self.runtime),
        )

    @property
    def env(self):
        """The environment of a program started in this home (add a display)."""
        return dict(self._xdg_env(),
                    DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                    NO_AT_BRIDGE="1",
                    GSETTINGS_BACKEND="memory")

    # ---- where the program writes -----------------------------------------------------------
    @property
    def backups(self):
        return self.documents / "Fernwhistle" / "Sauvegardes"

    @property
    def autostart_entries(self):
        """Every log-on start entry in the scratch system and user places."""
        return sorted((self.config_dirs / "autostart").glob("*.desktop")) + \
            sorted((self.config / "autostart").glob("*.desktop"))

    # ---- the recording handler ----------------------------------------------------------------
    def opened(self):
        """What the recording handler was given, one line per launch."""
        try:
            return self.opened_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    def opened_environments(self):
        """The recorded engine settings of each launch of the recording handler."""
        try:
            return self.opened_environment_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_opened(self, predicate, timeout=10):
        """Waits for a launch whose line satisfies predicate; answers that line."""
        def match():
            return next((line for line in self.opened() if predicate(line)), None)
        return wait_until(match, timeout, "the recording handler to be launched")
