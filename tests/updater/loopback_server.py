#!/usr/bin/env python3
"""A loopback HTTP(S) server for the updater tests.

Routes:
  /files/NAME    the file NAME of the root folder (200), or 404
  /status/N      status N with an empty body
  /stall         the headers of a long body, then nothing
  /huge          a body of 6 MiB with a Content-Length
  /endless       a body without Content-Length that never ends
  /redirect/URL  302 to URL (the rest of the path, percent-decoded)
Every request is logged as one JSON line to ROOT/requests.log. The chosen
port is printed on the first line of standard output.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse


def make_handler(root):
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send_body(self, status, body, content_type="application/octet-stream"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            with log_lock, open(os.path.join(root, "requests.log"), "a") as log:
                log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
            path = self.path
            if path.startswith("/files/"):
                name = os.path.basename(urllib.parse.unquote(path[len("/files/"):]))
                file = os.path.join(root, name)
                if not os.path.isfile(file):
                    return self.send_body(404, b"not found", "text/plain")
                with open(file, "rb") as f:
                    body = f.read()
                kind = "application/json" if name.endswith(".json") else "application/octet-stream"
                return self.send_body(200, body, kind)
            if path.startswith("/status/"):
                status = int(path[len("/status/"):])
                self.send_response(status)
                if status != 204:
                    self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/stall":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.flush()
                time.sleep(3600)
                return
            if path == "/huge":
                return self.send_body(200, b" " * (6 * 1024 * 1024), "application/json")
            if path == "/endless":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b" " * 65536
                try:
                    while True:
                        self.wfile.write(chunk)
                except OSError:
                    pass
                self.close_connection = True
                return
            if path.startswith("/redirect/"):
                self.send_response(302)
                self.send_header("Location", urllib.parse.unquote(path[len("/redirect/"):]))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_body(404, b"no such route", "text/plain")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args.root))
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
