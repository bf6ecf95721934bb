"""The demo service and its request log."""

import json
import subprocess
import sys
import urllib.parse
import urllib.request
from dataclasses import dataclass

from .paths import SERVICE_ORIGIN, SERVICE_SCRIPT
from .processes import Scratch, Started, base_environment, read_line, spawn, stop_process, wait_until


@dataclass
class Request:
    time: float
    method: str
    target: str

    @property
    def path(self):
        return urllib.parse.urlsplit(self.target).path

    @property
    def query(self):
        """The query's pairs as a dict (the first of repeated names)."""
        pairs = urllib.parse.parse_qsl(urllib.parse.urlsplit(self.target).query, keep_blank_values=True)
        result = {}
        for name, value in pairs:
            result.setdefault(name, value)
        return result


class Service(Started):
    """The demo service on the port of FWH_SERVICE_ORIGIN (or the given one).

    Its request log lives as long as this object, across stop() and start().
    """

    def __init__(self, port=None, packages=None, manifest_file=None):
        self.port = port if port is not None else urllib.parse.urlsplit(SERVICE_ORIGIN).port
        self.packages = packages
        self.manifest_file = manifest_file
        self.process = None
        self.scratch = Scratch("service")
        self.log_path = self.scratch.path / "requests.log"
        self.stderr_path = self.scratch.path / "stderr.log"

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    def url(self, path):
        return self.origin + path

    def start(self, timeout=20):
        argv = [sys.executable, str(SERVICE_SCRIPT), "--port", str(self.port), "--log", str(self.log_path)]
        if self.packages:
            argv += ["--packages", str(self.packages)]
        if self.manifest_file:
            argv += ["--manifest-file", str(self.manifest_file)]
        self.process = spawn(argv, env=base_environment(), stdout=subprocess.PIPE,
                              stderr=self.stderr_path)
        try:
            # The service prints its address once it listens.
            line = read_line(self.process.stdout, timeout, "the demo service to listen")
        except (TimeoutError, RuntimeError) as error:
            self.stop()
            raise RuntimeError(f"{error}; service stderr: {self.stderr()}") from None
        self.port = int(line.rsplit(":", 1)[1])
        return self

    def stop(self):
        if self.process:
            stop_process(self.process)
            self.process.stdout.close()
            self.process = None

    def close(self):
        self.stop()
        self.scratch.cleanup()

    @property
    def running(self):
        return self.process is not None and self.process.poll() is None

    def stderr(self):
        try:
            return self.stderr_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    # ---- the request log -----------------------------------------------------------------------
    def requests(self, since=0):
        """Requests logged so far (from index since), in order."""
        try:
            lines = self.log_path.read_text().splitlines()
        except FileNotFoundError:
            return []
        parsed = []
        for line in lines:
            stamp, method, target = line.split(" ", 2)
            parsed.append(Request(float(stamp), method, target))
        return parsed[since:]

    def mark(self):
        """A position in the log: pass it as since to see only later requests."""
        return len(self.requests())

    def wait_request(self, predicate, timeout=10, since=0):
        """Waits for a logged request satisfying predicate; answers it."""
        def match():
            return next((r for r in self.requests(since) if predicate(r)), None)
        return wait_until(match, timeout, "a matching request at the service")

    # ---- control ------------------------------------------------------------------------------------
    def control(self, setting):
        request = urllib.request.Request(self.url("/__control"), data=json.dumps(setting).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    _NO_BODY = object()

    def set_manifest(self, status=204, body=_NO_BODY):
        """What /desktop/latest.json answers: 204, 404, or 200 with body (JSON value or raw text)."""
        manifest = {"status": status}
        if body is not Service._NO_BODY:
            manifest["body"] = body
        return self.control({"manifest": manifest})
