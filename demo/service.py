#!/usr/bin/env python3
"""A small loopback stand-in for the Fernwhistle service.

Serves the dashboard and a few other pages, downloads of every kind the
desktop program must handle, the update manifest (switchable at run time) and
update packages. Every request is logged as one line
"<unix time with ms> <METHOD> <path?query>".

    python3 demo/service.py --port 8765 --log service.log
"""

import argparse
import gzip
import json
import re
import signal
import socket
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import content

SLOW_CHUNK = 16 * 1024
SLOW_CHUNKS = 40
SLOW_INTERVAL = 0.5          # 40 chunks, one every 0.5 s: about 20 s
CUT_ANNOUNCED = 1024 * 1024
CUT_SENT = 256 * 1024
PACKED_LENGTH = 64 * 1024
PACKAGE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._+-]*")


class RequestLog:
    """One line per request, written and flushed under a lock."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else sys.stdout

    def write(self, method, target):
        line = f"{time.time():.3f} {method} {target}\n"
        with self.lock:
            self.file.write(line)
            self.file.flush()

    def close(self):
        if self.file is not sys.stdout:
            self.file.close()


class Manifest:
    """What "/desktop/latest.json" answers: a status and an optional body."""

    def __init__(self):
        self.lock = threading.Lock()
        self.status = 204
        self.body = None

    def set(self, status, body):
        with self.lock:
            self.status, self.body = status, body

    def get(self):
        with self.lock:
            return self.status, self.body


def manifest_setting(value):
    """Checks a {"status": …, "body": …} setting; answers (status, body bytes or None)."""
    if not isinstance(value, dict):
        raise ValueError("manifest must be an object")
    status = value.get("status")
    if type(status) is not int or not 200 <= status <= 599:
        raise ValueError("manifest status must be an HTTP status from 200 to 599")
    if "body" not in value or status == 204:
        return status, None
    body = value["body"]
    if isinstance(body, str):
        return status, body.encode("utf-8")
    return status, json.dumps(body).encode("utf-8")


class Service:
    """Everything the handlers share."""

    def __init__(self, log, packages, port):
        self.log = log
        self.packages = Path(packages) if packages else None
        self.port = port
        self.manifest = Manifest()
        self.pages = content.Pages()
        self.favicon = content.favicon()
        self.report_pdf = content.pdf("Rapport annuel 2024", ["Atelier Martin", "Chiffre d'affaires et encaissements"])
        self.invoice_pdf = content.pdf("Facture F-0042", ["Atelier Martin", "Montant : 1 240,00 EUR"])
        self.backup = content.backup_zip(self.pages.data)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FernwhistleDemo/1.0"
    service: Service  # set on the subclass made per server

    # ---- plumbing -----------------------------------------------------------------
    def parse_request(self):
        parsed = super().parse_request()
        if parsed:
            self.service.log.write(self.command, self.path)
        return parsed

    def log_message(self, format, *args):  # the request log above replaces it
        pass

    def log_error(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))

    def send(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=()):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and status != 204:
            self.wfile.write(body)

    def not_found(self):
        self.send(404, b"Not found\n")

    @property
    def route(self):
        return urllib.parse.urlsplit(self.path).path

    def request_host(self):
        host = self.headers.get("Host", "")
        return host.rsplit(":", 1)[0] if not host.startswith("[") else host.split("]")[0] + "]"

    # ---- methods ----------------------------------------------------------------------
    def do_GET(self):
        route = self.route
        handler = GET_ROUTES.get(route)
        if handler:
            handler(self)
        elif route.startswith("/desktop/packages/"):
            self.package(route[len("/desktop/packages/"):])
        else:
            self.not_found()

    do_HEAD = do_GET

    def do_POST(self):
        if self.route != "/__control":
            self.not_found()
            return
        try:
            length = int(self.headers.get("Content-Length") or 0)
            if not 0 <= length <= 1 << 20:
                raise ValueError("bad Content-Length")
            request = json.loads(self.rfile.read(length))
            if not isinstance(request, dict):
                raise ValueError("control request must be an object")
            if "manifest" in request:
                status, body = manifest_setting(request["manifest"])
                self.service.manifest.set(status, body)
        except ValueError as error:  # json.JSONDecodeError is a ValueError
            self.send(400, json.dumps({"ok": False, "error": str(error)}).encode(), "application/json")
            return
        self.send(200, b'{"ok":true}', "application/json")

    # ---- pages --------------------------------------------------------------------------
    def page(self, name, **values):
        theme = content.theme_of(self.headers.get("Cookie"))
        body = self.service.pages.render(name, theme, **values)
        self.send(200, body, "text/html; charset=utf-8", [("Cache-Control", "no-store")])

    def root(self):
        self.send(302, b"", headers=[("Location", "/dashboard")])

    def dashboard(self):
        # The embedded widget comes from another host: "localhost" when the
        # page was asked for by address, the address when asked for as localhost.
        other = "127.0.0.1" if self.request_host() == "localhost" else "localhost"
        self.page("dashboard", embed_url=f"http://{other}:{self.service.port}/embed")

    def invoices(self):
        self.page("invoices")

    def embed(self):
        self.page("embed")

    def bridge_probe(self):
        # Tries every way a web page could reach the program's commands.
        body = (content.PAGES / "bridge-probe.html").read_bytes()
        self.send(200, body, "text/html; charset=utf-8", [("Cache-Control", "no-store")])

    def favicon(self):
        self.send(200, self.service.favicon, "image/x-icon", [("Cache-Control", "max-age=3600")])

    def report(self):
        self.send(204)

    def redirect(self):
        """302 to the address in the query's "to" (a test stand-in for sign-in hops)."""
        target = self.query_value("to")
        if not target:
            self.send(400, b"to= is missing\n")
            return
        self.send(302, b"", headers=[("Location", target)])

    def query_value(self, name, default=None):
        values = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get(name)
        return values[0] if values else default

    # ---- downloads ------------------------------------------------------------------------
    def attachment(self, body, content_type, filename):
        self.send(200, body, content_type, [("Content-Disposition", f'attachment; filename="{filename}"')])

    def report_file(self):
        self.attachment(self.service.report_pdf, "application/pdf", "report.pdf")

    def invoice_file(self):
        self.attachment(self.service.invoice_pdf, "application/pdf", "facture-0042.pdf")

    def notes_file(self):
        self.attachment(content.NOTES, "application/octet-stream", "notes")

    def backup_file(self):
        self.attachment(self.service.backup, "application/zip", "export.zip")

    def named_file(self):
        """A small attachment under the file name given in "name", sent as is
        (folder parts and ".." included) to show what a client makes of it."""
        name = self.query_value("name", "named.txt").replace('"', "")
        self.attachment(b"named download\n", "application/octet-stream", name)

    def packed_file(self):
        """Bytes that do not compress, sent gzip-encoded: the announced length
        (the encoded one) is larger than the file that the client writes."""
        body = gzip.compress(content.filler(PACKED_LENGTH, "packed"))
        self.send(200, body, "application/octet-stream",
                  [("Content-Encoding", "gzip"), ("Content-Disposition", 'attachment; filename="packed.bin"')])

    def cut_file(self):
        """Announces CUT_ANNOUNCED bytes, sends "sent" of them (CUT_SENT unless
        the query says; all of them is a complete download), then drops the
        connection. "http=1.0" answers as an HTTP/1.0 server does, and a client
        may then take the closed connection for the end of the body. The file
        is named after the address's last segment."""
        try:
            sent = min(max(int(self.query_value("sent", CUT_SENT)), 0), CUT_ANNOUNCED)
        except ValueError:
            sent = CUT_SENT
        if self.query_value("http") == "1.0":
            self.protocol_version = "HTTP/1.0"
        name = self.route.rsplit("/", 1)[-1]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.send_header("Content-Length", str(CUT_ANNOUNCED))
        self.end_headers()
        self.close_connection = True
        if self.command == "HEAD":
            return
        try:
            self.wfile.write(content.filler(sent, "cut"))
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def slow_file(self):
        """Trickles SLOW_CHUNKS chunks (or the query's "chunks", 1 to SLOW_CHUNKS),
        one every SLOW_INTERVAL seconds."""
        try:
            chunks = min(max(int(self.query_value("chunks", SLOW_CHUNKS)), 1), SLOW_CHUNKS)
        except ValueError:
            chunks = SLOW_CHUNKS
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="slow.bin"')
        self.send_header("Content-Length", str(SLOW_CHUNK * chunks))
        self.end_headers()
        if self.command == "HEAD":
            return
        chunk = content.filler(SLOW_CHUNK, "slow")
        try:
            for index in range(chunks):
                if index:
                    time.sleep(SLOW_INTERVAL)
                self.wfile.write(chunk)
        except OSError:  # the client cancelled
            self.close_connection = True

    # ---- updates --------------------------------------------------------------------------
    def manifest(self):
        status, body = self.service.manifest.get()
        if status == 204:
            self.send(204)
        else:
            self.send(status, body or b"", "application/json", [("Cache-Control", "no-store")])

    def package(self, quoted_name):
        name = urllib.parse.unquote(quoted_name)
        folder = self.service.packages
        if folder is None or not PACKAGE_NAME.fullmatch(name):
            self.not_found()
            return
        try:
            body = (folder / name).read_bytes()
        except OSError:
            self.not_found()
            return
        kind = "application/zip" if name.endswith(".zip") else "application/octet-stream"
        self.send(200, body, kind)


GET_ROUTES = {
    "/": Handler.root,
    "/dashboard": Handler.dashboard,
    "/invoices": Handler.invoices,
    "/embed": Handler.embed,
    "/bridge-probe": Handler.bridge_probe,
    "/favicon.ico": Handler.favicon,
    "/__report": Handler.report,
    "/files/report.pdf": Handler.report_file,
    "/files/facture-0042.pdf": Handler.invoice_file,
    "/files/notes": Handler.notes_file,
    "/files/cut.bin": Handler.cut_file,
    "/files/partial.bin": Handler.cut_file,
    "/files/slow.bin": Handler.slow_file,
    "/files/named": Handler.named_file,
    "/files/packed.bin": Handler.packed_file,
    "/redirect": Handler.redirect,
    "/api/backups/2024/export.zip": Handler.backup_file,
    "/api/backups/2024/cut.zip": Handler.cut_file,
    "/desktop/latest.json": Handler.manifest,
}


class Server(ThreadingHTTPServer):
    daemon_threads = True      # a trickling download never holds up the stop

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], ConnectionError):
            return  # a client that went away
        super().handle_error(request, client_address)


class Server6(Server):
    address_family = socket.AF_INET6


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=8765, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--log", help="request log file (default: standard output)")
    parser.add_argument("--packages", help="folder served under /desktop/packages/")
    parser.add_argument("--manifest-file", help="start with this file as a 200 manifest")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = parse_arguments(argv)
    # Stop signals are taken by sigwait on this thread only.
    stop_signals = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)

    log = RequestLog(arguments.log)
    service = Service(log, arguments.packages, arguments.port)
    if arguments.manifest_file:
        service.manifest.set(200, Path(arguments.manifest_file).read_bytes())

    handler = type("BoundHandler", (Handler,), {"service": service})
    servers = [Server(("127.0.0.1", arguments.port), handler)]
    service.port = servers[0].server_address[1]
    # "localhost" may resolve to ::1 first; answer there too when the system has it.
    try:
        servers.append(Server6(("::1", service.port), handler))
    except OSError:
        pass

    threads = [threading.Thread(target=server.serve_forever, args=(0.1,), daemon=True) for server in servers]
    for thread in threads:
        thread.start()
    print(f"Fernwhistle demo service on http://127.0.0.1:{service.port}", flush=True)

    signal.sigwait(stop_signals)
    for server in servers:
        server.shutdown()
        server.server_close()
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
