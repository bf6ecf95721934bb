"""Starting and ending the harness's processes, waiting, and scratch folders.

Every process started here is a direct child that dies with the test process
and is stopped again by the object that started it."""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path


POLL = 0.05


def wait_until(predicate, timeout, message="condition", interval=POLL):
    """Polls predicate until it answers something truthy; answers that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {message}")
        time.sleep(interval)


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child between fork and exec: should the test process be
    # killed (a CTest time-out), its X server, bus and programs go with it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(argv, env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec=None, **options):
    """Starts a child; stdout and stderr may be paths, appended to."""
    def child_setup():
        _die_with_parent()
        if preexec:
            preexec()
    files = []

    def output(target):
        if isinstance(target, Path):
            files.append(open(target, "ab"))
            return files[-1]
        return target
    try:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=output(stdout),
                                stderr=output(stderr), preexec_fn=child_setup, **options)
    finally:
        for file in files:
            file.close()


def stop_process(process, timeout=5, group=False):
    """SIGTERM, then SIGKILL after timeout; group=True for a child that leads its own group."""
    if process is None or process.poll() is not None:
        if group and process is not None:
            kill_group(process.pid, signal.SIGKILL)
        return
    if group:
        kill_group(process.pid, signal.SIGTERM)
    else:
        process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)
    if group:
        kill_group(process.pid, signal.SIGKILL)


def kill_group(pgid, sig):
    try:
        os.killpg(pgid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def read_line(stream, timeout, what):
    """Reads one line from a pipe within timeout (the child announces readiness so)."""
    fd = stream.fileno()
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 1)
            if not chunk:
                raise RuntimeError(f"{what}: the process closed its output")
            data += chunk
    return data.decode().strip()


def base_environment():
    """The little of the test's own environment that a started program keeps."""
    # The sanitizers' settings reach a program built with them (the test
    # command's sanitizer stage).
    keep = ("PATH", "LANG", "LC_ALL", "TZ", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
    env = {name: os.environ[name] for name in keep if name in os.environ}
    env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
    env.setdefault("LANG", "C.UTF-8")
    return env


class Started:
    """Something started for a test and ended again: `with X(...) as x` starts
    it and closes it; close() stops it (subclasses add clean-up of their own)."""

    def close(self):
        self.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()


class Scratch:
    """A temporary folder removed again by cleanup()."""

    def __init__(self, prefix):
        self.path = Path(tempfile.mkdtemp(prefix=f"fwh-{prefix}-"))

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)
