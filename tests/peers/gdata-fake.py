#!/usr/bin/env python3
"""A fake of the document feed provider for the tests: two HTTPS servers,
on 127.0.0.1 and 127.0.0.2, with a certificate authority made for this run by
trustme (its certificate is written to CA-FILE; only the test trusts it).
Every request is logged as one JSON line (method, host, path, headers).

Started by python-https.sh:
  gdata-fake.py LOG CA-FILE --port-file FILE
writes the port of 127.0.0.1 and the port of 127.0.0.2, one a line.

Paths:
  /etag/NAME            a body with ETag "vN-NAME"; 304 when If-None-Match matches
  /flaky/KEY?status=S&times=N
                        answers S the first N times for KEY, then 200 "ok KEY"
  /drop/KEY?times=N     ends the connection in the middle of the body N times, then 200
  /redirect?to=URL&status=S
                        redirects (302 unless S) to URL
  /cookie/set?c=SETCOOKIE (repeatable)  sends each as a Set-Cookie field
  /echo                 the request's headers as JSON
  /bytes?size=N[&stall=1][&unannounced=1]
                        N bytes of a fixed pattern (the export); with stall,
                        half of them, then nothing until the client leaves;
                        unannounced: no Content-Length, the end of the
                        connection ends the body; logs {"sent": bytes
                        written before the client left or the end}
  /status/S             answers S with a short body
  /bearer/KEY?token=T   401 unless "Authorization: Bearer T"
  /feeds/pages?total=T&per=P[&page=N][&fail=K]
                        page N of a document list feed of T entries, P a page,
                        with a "next" link to page N+1 and an ETag (304 when
                        If-None-Match matches); page K, when given, fails
                        with a server error document
  /feeds/empty          200 with an empty body
  /feeds/not-atom/KIND  200 with well-formed XML that is no Atom feed: a
                        portal's XHTML page, an RSS channel, an error
                        document, a "feed" root in another namespace
  /feeds/default/private/full/...  the pages above, by the same query (with
                        "total"; without it, the user's document list of
                        gdata_fake_library.py)
  POST /upload/start?have=H&drops=D
                        starts a resumable upload (needs X-Upload-Content-Length
                        and -Type); answers its location. The server claims
                        to hold the first H bytes already (a sparse file), and
                        ends the connection half-way through the next D chunks
  PUT /upload/session/ID  "Content-Range: bytes A-B/N" stores a chunk (308 with
                        "Range" until complete, then 201 with the stored size
                        and SHA-256 as JSON); "bytes */N" asks for the status
"""
import hashlib
import http.server
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

import trustme

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gdata_fake_docs  # noqa: E402
import gdata_fake_library  # noqa: E402
import gdata_fake_oauth  # noqa: E402

ARGS = sys.argv[1:sys.argv.index("--port-file")]
PORT_FILE = sys.argv[sys.argv.index("--port-file") + 1]
LOG, CA_FILE = ARGS[:2]
log_lock = threading.Lock()
counters = {}
uploads = {}
UPLOAD_DIR = os.path.dirname(os.path.abspath(LOG))


NOT_ATOM = {
    "portal": b'<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>Sign in to the '
              b'network</title></head><body><form action="/login"><input name="user"/></form></body></html>',
    "rss": b'<?xml version="1.0"?><rss version="2.0"><channel><title>News</title><item><title>One</title>'
           b'</item></channel></rss>',
    "errors": b'<errors xmlns="http://schemas.google.com/g/2005"><error><domain>GData</domain>'
              b'<code>ServiceUnavailable</code></error></errors>',
    "foreign-feed": b'<feed xmlns="urn:example:not-atom"><entry><id>x</id></entry></feed>',
}


def log(entry):
    with log_lock, open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def count(key):
    with log_lock:
        counters[key] = counters.get(key, 0) + 1
        return counters[key]


BLOCK = bytes((j * 131 + j // 977) & 0xFF for j in range(1048573))


def pattern(start, end):
    block = BLOCK
    out = bytearray()
    pos = start
    while pos < end:
        offset = pos % len(block)
        take = min(len(block) - offset, end - pos)
        out += block[offset:offset + take]
        pos += take
    return bytes(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body=b"", headers=(), content_type="text/plain"):
        self.send_response(status)
        if status != 304:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if status != 304:
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        q = {k: v[0] for k, v in query.items()}
        entry = {"method": self.command, "host": self.headers.get("Host"), "path": self.path,
                 "headers": dict(self.headers.items()), "bodyLength": len(body)}
        parts = url.path.strip("/").split("/")
        head = parts[0]
        # A request is logged as it comes, but a revoke once applied: a test
        # that sees it logged finds the grant revoked.
        if parts == ["o", "oauth2", "revoke"]:
            gdata_fake_oauth.handle(self, head, parts, q, body)
            return log(entry)
        log(entry)
        if gdata_fake_oauth.handle(self, head, parts, q, body):
            return None
        if gdata_fake_docs.handle(self, head, parts, q, body):
            return None
        if gdata_fake_library.handle(self, parts, q):
            return None
        if head == "etag":
            tag = '"v1-%s"' % parts[1]
            if self.headers.get("If-None-Match") == tag:
                return self.reply(304, headers=[("ETag", tag)])
            return self.reply(200, ("body of %s" % parts[1]).encode(), [("ETag", tag)])
        if head == "flaky":
            n = count("flaky/" + parts[1])
            if n <= int(q.get("times", "1")):
                return self.reply(int(q.get("status", "503")), b"try again")
            return self.reply(200, ("ok %s" % parts[1]).encode())
        if head == "drop":
            n = count("drop/" + parts[1])
            if n <= int(q.get("times", "1")):
                # A part of the body, then the connection ends: nothing a
                # client may quietly send again.
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial")
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            return self.reply(200, ("ok %s" % parts[1]).encode())
        if head == "redirect":
            return self.reply(int(q.get("status", "302")), b"moved", [("Location", q["to"])])
        if head == "cookie":
            return self.reply(200, b"cookies set", [("Set-Cookie", c) for c in query.get("c", [])])
        if head == "echo":
            return self.reply(200, json.dumps(dict(self.headers.items())).encode(), content_type="application/json")
        if head == "bytes":
            size = int(q.get("size", "0"))
            self.send_response(200)
            self.send_header("Content-Type", "application/pdf")
            if not q.get("unannounced"):
                self.send_header("Content-Length", str(size))
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            stop = size // 2 if q.get("stall") else size
            pos = 0
            try:
                while pos < stop:
                    end = min(stop, pos + (1 << 20))
                    self.wfile.write(pattern(pos, end))
                    pos = end
                if q.get("stall"):
                    self.wfile.flush()
                    while self.connection.recv(1):
                        pass
            except OSError:
                pass
            log({"path": self.path, "sent": pos})
            self.close_connection = True
            return
        if head == "feeds":
            return self.handle_feed(parts, q)
        if head == "upload":
            return self.handle_upload(parts, q, body)
        if head == "status":
            return self.reply(int(parts[1]), b"status body")
        if head == "bearer":
            if self.headers.get("Authorization") == "Bearer " + q.get("token", ""):
                return self.reply(200, ("ok %s" % parts[1]).encode())
            return self.reply(401, b"unauthorized", [("WWW-Authenticate", 'Bearer realm="fake"')])
        return self.reply(404, b"not found")

    def handle_feed(self, parts, q):
        if parts[1:] == ["empty"]:
            return self.reply(200, b"", content_type="application/atom+xml")
        if parts[1:2] == ["not-atom"]:
            return self.reply(200, NOT_ATOM[parts[2]], content_type="application/atom+xml")
        total, per, page = int(q.get("total", "3")), int(q.get("per", "100")), int(q.get("page", "1"))
        if q.get("fail") == str(page):
            body = ('<errors xmlns="http://schemas.google.com/g/2005"><error><domain>GData</domain>'
                    '<code>InvalidRequestUriException</code><internalReason>Page %d is unavailable</internalReason>'
                    '</error></errors>' % page).encode()
            return self.reply(400, body, content_type="application/vnd.google.gdata.error+xml")
        tag = 'W/"page-%d-%d-%d"' % (total, per, page)
        if self.headers.get("If-None-Match") == tag:
            return self.reply(304, headers=[("ETag", tag)])
        base = "https://%s%s" % (self.headers.get("Host"), urllib.parse.urlparse(self.path).path)
        first = (page - 1) * per
        entries = []
        for i in range(first, min(first + per, total)):
            entries.append(
                '<entry><id>%s/document%%3A%d</id><title>Document %d</title>'
                '<category scheme="http://schemas.google.com/g/2005#kind" '
                'term="http://schemas.google.com/docs/2007#document" label="document"/>'
                '<content type="text/html" src="https://%s/bytes?size=%d"/>'
                '<gd:resourceId>document:%d</gd:resourceId></entry>' % (base, i, i, self.headers.get("Host"), 1000 + i, i))
        def link(rel, n):
            return '<link rel="%s" href="%s"/>' % (rel, escape(base + "?" + urllib.parse.urlencode(dict(q, page=n))))
        links = [link("self", page)]
        if first + per < total:
            links.append(link("next", page + 1))
        body = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005" '
                'xmlns:openSearch="http://a9.com/-/spec/opensearch/1.1/" gd:etag=\'%s\'>'
                '<id>%s</id><title>Documents</title>%s<openSearch:totalResults>%d</openSearch:totalResults>'
                '%s</feed>' % (tag, base, "".join(links), total, "".join(entries))).encode()
        return self.reply(200, body, [("ETag", tag), ("GData-Version", "3.0")],
                          content_type="application/atom+xml; charset=UTF-8; type=feed")

    def upload_status(self, session):
        headers = [("Range", "bytes=0-%d" % (session["have"] - 1))] if session["have"] else []
        return self.reply(308, b"", headers)

    def handle_upload(self, parts, q, body):
        if parts[1] == "start" and self.command == "POST":
            total = self.headers.get("X-Upload-Content-Length")
            if total is None or not self.headers.get("X-Upload-Content-Type"):
                return self.reply(400, b"announce the upload")
            sid = "s%d" % count("upload-sessions")
            path = os.path.join(UPLOAD_DIR, "upload-" + sid)
            with open(path, "wb") as f:
                f.truncate(int(q.get("have", "0")))
            uploads[sid] = {"total": int(total), "have": int(q.get("have", "0")),
                            "drops": int(q.get("drops", "0")), "path": path}
            location = "https://%s/upload/session/%s" % (self.headers.get("Host"), sid)
            return self.reply(200, b"", [("Location", location)])
        session = uploads.get(parts[-1])
        if session is None or self.command != "PUT":
            return self.reply(404, b"no such upload")
        spec = self.headers.get("Content-Range", "")
        if spec.startswith("bytes */"):
            return self.upload_status(session)
        first, last = (int(x) for x in spec[len("bytes "):spec.index("/")].split("-"))
        if first != session["have"] or last - first + 1 != len(body):
            return self.reply(400, b"bad range")
        if session["drops"] > 0:
            session["drops"] -= 1
            body = body[:len(body) // 2]
            self.store(session, first, body)
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.store(session, first, body)
        if session["have"] < session["total"]:
            return self.upload_status(session)
        digest = hashlib.sha256()
        if session["total"] < 1 << 30:   # a sparse upload past 2 GiB is checked by its ranges
            with open(session["path"], "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
        return self.reply(201, json.dumps({"size": os.path.getsize(session["path"]),
                                           "sha256": digest.hexdigest()}).encode(),
                          content_type="application/json")

    def store(self, session, offset, data):
        with open(session["path"], "r+b") as f:
            f.seek(offset)
            f.write(data)
        session["have"] = offset + len(data)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    def do_HEAD(self):
        self.reply(200)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def server_bind(self):
        # HTTPServer's own asks for the address's name (getfqdn), which for
        # 127.0.0.2 is a question to a name server: the number will do.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def main():
    ca = trustme.CA()
    ca.cert_pem.write_to_path(CA_FILE)
    leaf = ca.issue_cert("127.0.0.1", "127.0.0.2", "localhost")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    leaf.configure_cert(context)
    ports = []
    for address in ("127.0.0.1", "127.0.0.2"):
        server = Server((address, 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        ports.append(server.server_address[1])
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(PORT_FILE + ".tmp", "w") as f:
        f.write("%d\n%d\n" % tuple(ports))
    os.rename(PORT_FILE + ".tmp", PORT_FILE)
    while True:
        time.sleep(3600)


main()
