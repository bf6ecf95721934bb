"""Another web host on loopback that records every request it receives."""

import http.server
import threading
from dataclasses import dataclass

from .processes import Started, wait_until


@dataclass
class Received:
    method: str
    target: str
    body: bytes


class RecordingServer(Started):
    """An HTTP server on another loopback address (127.0.0.2 is not the
    service's host) that records every request it receives, whatever its
    method, body included, and answers each with a small page."""

    PAGE = b"<!doctype html><title>Elsewhere</title><p>elsewhere</p>"

    def __init__(self, host="127.0.0.2"):
        self.host = host
        self.server = None
        self.lock = threading.Lock()
        self.received = []

    def start(self):
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def record(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length > 0 else b""
                with recorder.lock:
                    recorder.received.append(Received(self.command, self.path, body))
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(RecordingServer.PAGE)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(RecordingServer.PAGE)

            do_GET = do_POST = do_HEAD = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = record

        self.server = http.server.ThreadingHTTPServer((self.host, 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    @property
    def origin(self):
        return f"http://{self.host}:{self.server.server_address[1]}"

    def url(self, path):
        return self.origin + path

    def requests(self, since=0):
        with self.lock:
            return self.received[since:]

    def wait_request(self, predicate, timeout=10, since=0):
        """Waits for a received request satisfying predicate; answers it."""
        return wait_until(lambda: next((r for r in self.requests(since) if predicate(r)), None), timeout,
                          f"a matching request at {self.origin}")
