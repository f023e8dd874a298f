#!/usr/bin/env python3
"""Scripted replies for the WebDAV client's tests, on 127.0.0.1.

  dav-stub.py PORT LOG ROUTES

ROUTES is a JSON file, read again for every request, that maps a request
path (as sent, percent-encoded) to its reply:
  {"status": 207, "headers": [["Content-Type", "application/xml"]],
   "chunks": ["<?xml ...", "..."],      # sent one by one, each flushed
   "auth": "user:password",             # Basic sign-in asked for first
   "length": false,                     # no Content-Length: the body ends
                                        # when the connection closes
   "hold": true}                        # the connection stays open after
                                        # the body until GET /release/PATH
A path not in ROUTES answers 404; a route whose headers are not [name,
value] pairs answers 599 "Bad Route", naming what it holds. Every request is logged to LOG as one JSON
line: method, path, the headers in the order they came, and the body
(as Latin-1 text).
"""
import base64
import http.server
import json
import sys
import threading

port, log, routes_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
held_lock = threading.Lock()
held = {}  # path -> the event that lets its held reply end


def release_of(path):
    with held_lock:
        return held.setdefault(path, threading.Event())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def handle_any(self):
        if self.path.startswith("/release/"):
            release_of(self.path[len("/release"):]).set()
            self.send_response(204)
            self.end_headers()
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with open(log, "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "headers": list(self.headers.items()),
                                "body": body.decode("latin-1")}) + "\n")
        with open(routes_file) as f:
            route = json.load(f).get(self.path)
        if route is None:
            route = {"status": 404, "chunks": ["not here"]}
        auth = route.get("auth")
        if auth:
            expected = "Basic " + base64.b64encode(auth.encode()).decode()
            if self.headers.get("Authorization") != expected:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="stub"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        chunks = [c.encode("utf-8") for c in route.get("chunks", [])]
        headers = route.get("headers", [])
        if not all(isinstance(h, list) and len(h) == 2 for h in headers):
            # A route the test wrote wrong answers as such, not as a dropped connection.
            text = ("bad headers in the route of %s: %r" % (self.path, headers)).encode()
            self.send_response(599, "Bad Route")
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            self.wfile.write(text)
            return
        self.send_response(route.get("status", 200))
        for name, value in headers:
            self.send_header(name, value)
        if route.get("length", True):
            self.send_header("Content-Length", str(sum(len(c) for c in chunks)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        for chunk in chunks:
            self.wfile.write(chunk)
            self.wfile.flush()
        if route.get("hold"):
            release_of(self.path).wait()

    do_GET = do_PROPFIND = do_PUT = do_DELETE = handle_any

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
