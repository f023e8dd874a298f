#!/usr/bin/env python3
"""A fake of the cloud-storage service's REST interface, version 1, for the
tests: two HTTPS servers on loopback (API host and content host) serving a
folder tree under the root "dropbox". Every request's OAuth 1 signature
(PLAINTEXT or HMAC-SHA1) is checked with oauthlib, with the timestamp and
nonce rules; every request is logged as one JSON line.

Started by python-https.sh:
  dropbox-fake.py TREE LOG CERT KEY CONSUMER-KEY:SECRET [TOKEN:SECRET...] --port-file FILE
writes the API port and the content port, one a line, to FILE.

Switches by path, so a test chooses a failure by what it asks for:
  /_mismatch/...   download whose X-Dropbox-Metadata "bytes" is wrong, sent
                   without Content-Length
  /_reset/...      download that announces its length and stops half-way
  metadata of /_notjson or /_array: a body that is not JSON, or a JSON list
  metadata of /_slow...: answered only once a file "release" exists beside
                   TREE (at most two minutes), logged {"answered": path} as it answers
  a token whose name starts with "revoked": 401 for every request

The link page, unsigned: GET /1/connect?k=CONSUMER-KEY&s=CHECK (CHECK: the
last four bytes of the SHA-1 of the consumer secret, as "%x") answers a page
with one link per token, id "allow-TOKEN", to the application's return URL
"db-KEY://1/connect?oauth_token=TOKEN&oauth_token_secret=SECRET&uid=12345",
and a link "deny" to "db-KEY://1/cancelled"; 400 for another key or check.
"""
import email.utils
import hashlib
import http.server
import json
import os
import shutil
import socket
import ssl
import sys
import threading
import time
import unicodedata
import urllib.parse

from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature

ARGS = sys.argv[1:sys.argv.index("--port-file")]
PORT_FILE = sys.argv[sys.argv.index("--port-file") + 1]
TREE, LOG, CERT, KEY = ARGS[:4]
CONSUMER_KEY, CONSUMER_SECRET = ARGS[4].split(":", 1)
TOKENS = dict(arg.split(":", 1) for arg in ARGS[5:])
log_lock = threading.Lock()
nonces = set()


def log(entry):
    with log_lock, open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def human(size):
    for unit in ("bytes", "KB", "MB", "GB"):
        if size < 1024 or unit == "GB":
            return "%d %s" % (size, unit) if unit == "bytes" else "%.1f %s" % (size, unit)
        size /= 1024.0


def metadata(rel, with_contents=True):
    full = os.path.join(TREE, rel.lstrip("/"))
    st = os.stat(full)
    is_dir = os.path.isdir(full)
    rev = "%x" % (st.st_ino & 0xFFFFFFF)
    m = {"size": human(0 if is_dir else st.st_size), "rev": rev, "revision": int(st.st_mtime),
         "thumb_exists": False, "bytes": 0 if is_dir else st.st_size,
         "modified": email.utils.formatdate(st.st_mtime, usegmt=False).replace("-0000", "+0000"),
         "path": rel if rel else "/", "is_dir": is_dir, "icon": "folder" if is_dir else "page_white",
         "root": "dropbox"}
    if is_dir:
        names = sorted(os.listdir(full))
        m["hash"] = hashlib.md5("\n".join(names).encode()).hexdigest()
        if with_contents:
            m["contents"] = [metadata(rel.rstrip("/") + "/" + n, False) for n in names]
    return m


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply_json(self, status, value, headers=()):
        body = value if isinstance(value, bytes) else json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/javascript")
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def check_signature(self, body):
        uri = "https://%s%s" % (self.headers.get("Host"), self.path)
        headers = {"Content-Type": self.headers.get("Content-Type", "")}
        form = body if headers["Content-Type"].startswith("application/x-www-form-urlencoded") else b""
        request = Request(uri, self.command, form.decode() if form else None, headers)
        params = dict(signature.collect_parameters(uri_query=urllib.parse.urlparse(uri).query,
                                                   body=request.body, exclude_oauth_signature=False))
        problems = []
        if params.get("oauth_consumer_key") != CONSUMER_KEY:
            problems.append("consumer key")
        token = params.get("oauth_token")
        token_secret = TOKENS.get(token, "") if token else ""
        if token and token not in TOKENS:
            problems.append("unknown token")
        try:
            stamp = int(params.get("oauth_timestamp", ""))
            if abs(stamp - time.time()) > 600:
                problems.append("timestamp")
        except ValueError:
            problems.append("timestamp")
        nonce = (params.get("oauth_nonce"), params.get("oauth_timestamp"), token)
        with log_lock:
            if nonce in nonces or not params.get("oauth_nonce"):
                problems.append("nonce")
            nonces.add(nonce)
        method = params.get("oauth_signature_method")
        request.params = list(signature.collect_parameters(uri_query=urllib.parse.urlparse(uri).query,
                                                           body=request.body, exclude_oauth_signature=True))
        # The signature as sent, decoded once: oauthlib's collect_parameters
        # decodes oauth_* values a second time, which would turn an escaped
        # "&" of a PLAINTEXT secret back into a separator.
        once = dict(urllib.parse.parse_qsl(urllib.parse.urlparse(uri).query, keep_blank_values=True))
        if form:
            once.update(urllib.parse.parse_qsl(form.decode(), keep_blank_values=True))
        request.signature = once.get("oauth_signature", "")
        if method == "PLAINTEXT":
            ok = signature.verify_plaintext(request, CONSUMER_SECRET, token_secret)
        elif method == "HMAC-SHA1":
            ok = signature.verify_hmac_sha1(request, CONSUMER_SECRET, token_secret)
        else:
            ok = False
        if not ok:
            problems.append("signature")
        return params, token, problems

    def link_page(self, query):
        q = {k: v[0] for k, v in urllib.parse.parse_qs(query).items()}
        check = "%x" % int.from_bytes(hashlib.sha1(CONSUMER_SECRET.encode()).digest()[16:], "big")
        log({"method": "GET", "path": "/1/connect", "key": q.get("k"), "check_ok": q.get("s") == check})
        if q.get("k") != CONSUMER_KEY or q.get("s") != check:
            return self.reply_json(400, b"wrong application key or check value")
        back = "db-%s://1/" % CONSUMER_KEY
        links = "".join('<a id="allow-%s" href="%s">Allow as %s</a> ' % (
            t, back + "connect?" + urllib.parse.urlencode({"oauth_token": t, "oauth_token_secret": sec, "uid": "12345"}),
            t) for t, sec in TOKENS.items())
        body = ('<html><head><title>Link</title></head><body>%s<a id="deny" href="%scancelled">Deny</a>'
                '</body></html>' % (links, back)).encode()
        return self.reply_json(200, body, [("X-Page", "link")])

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        if self.command == "GET" and urllib.parse.urlparse(self.path).path == "/1/connect":
            return self.link_page(urllib.parse.urlparse(self.path).query)
        params, token, problems = self.check_signature(body)
        parsed = urllib.parse.urlparse(self.path)
        path = urllib.parse.unquote(parsed.path)
        entry = {"method": self.command, "host": self.headers.get("Host"), "path": parsed.path, "raw": self.path if problems else "",
                 "query": sorted(k for k in params if not k.startswith("oauth_")), "problems": problems,
                 "user_agent": self.headers.get("User-Agent"), "token": token}
        log(entry)
        if problems:
            return self.reply_json(401, {"error": "Bad signature: " + ", ".join(problems)})
        if token and token.startswith("revoked"):
            return self.reply_json(401, {"error": "Access token revoked"})
        if self.command == "POST" and path.startswith("/1/files_put/dropbox/"):
            return self.files_put(path[len("/1/files_put/dropbox"):], body)
        if self.command == "POST":
            return self.fileop(path, params)
        for prefix, op in (("/1/metadata/dropbox", self.get_metadata), ("/1/files/dropbox", self.get_file),
                           ("/1/thumbnails/dropbox", self.get_thumbnail), ("/1/revisions/dropbox", self.revisions),
                           ("/1/restore/dropbox", self.restore), ("/1/search/dropbox", self.search),
                           ("/1/shares/dropbox", self.shares), ("/1/media/dropbox", self.media)):
            if path == prefix or path.startswith(prefix + "/"):
                return op(path[len(prefix):] or "/", params)
        if path == "/1/account/info":
            return self.reply_json(200, {"country": "JP", "display_name": "Test User", "uid": 12345,
                                         "referral_link": "https://example.invalid/r",
                                         "quota_info": {"normal": 100, "shared": 20, "quota": 1000}})
        return self.reply_json(404, {"error": "Unknown operation"})

    do_GET = handle_any
    do_POST = handle_any

    def exists(self, rel):
        full = os.path.join(TREE, rel.lstrip("/"))
        if not os.path.exists(full):
            self.reply_json(404, {"error": "Path '%s' not found" % rel})
            return None
        return full

    def get_metadata(self, rel, params):
        if rel == "/_notjson":
            return self.reply_json(200, b"this is not json")
        if rel == "/_array":
            return self.reply_json(200, [1, 2])
        if not self.exists(rel):
            return
        if rel.startswith("/_slow"):
            release = os.path.join(os.path.dirname(os.path.abspath(TREE)), "release")
            while not os.path.exists(release):
                time.sleep(0.1)
            log({"answered": rel})
        m = metadata(rel)
        if params.get("hash") and params.get("hash") == m.get("hash"):
            self.send_response(304)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.reply_json(200, m)

    def get_file(self, rel, params):
        full = self.exists(rel)
        if not full:
            return
        if os.path.isdir(full):
            return self.reply_json(404, {"error": "Path is a folder"})
        m = metadata(rel)
        size = m["bytes"]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if rel.startswith("/_mismatch/"):
            m["bytes"] = size + 1
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(size))
        self.send_header("X-Dropbox-Metadata", json.dumps(m))
        self.send_header("Etag", m["rev"])
        self.end_headers()
        with open(full, "rb") as f:
            if rel.startswith("/_reset/"):
                self.wfile.write(f.read(size // 2))
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
                return
            shutil.copyfileobj(f, self.wfile, 1 << 18)
        if rel.startswith("/_mismatch/"):
            self.close_connection = True

    def get_thumbnail(self, rel, params):
        if not self.exists(rel):
            return
        body = ("thumbnail %s %s %s" % (rel, params.get("format"), params.get("size"))).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Dropbox-Metadata", json.dumps(metadata(rel)))
        self.end_headers()
        self.wfile.write(body)

    def files_put(self, rel, body):
        full = os.path.join(TREE, rel.lstrip("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(body)
        self.reply_json(200, metadata(rel))

    def revisions(self, rel, params):
        if self.exists(rel):
            self.reply_json(200, [metadata(rel)])

    def restore(self, rel, params):
        if self.exists(rel):
            m = metadata(rel)
            m["rev"] = params.get("rev", "")
            self.reply_json(200, m)

    def search(self, rel, params):
        if not self.exists(rel):
            return
        found = []
        for dirpath, dirnames, filenames in os.walk(os.path.join(TREE, rel.lstrip("/"))):
            for n in sorted(dirnames + filenames):
                if params.get("query", "").lower() in n.lower():
                    found.append(metadata("/" + os.path.relpath(os.path.join(dirpath, n), TREE), False))
        self.reply_json(200, found)

    def shares(self, rel, params):
        if self.exists(rel):
            self.reply_json(200, {"url": "https://example.invalid/s" + urllib.parse.quote(rel), "expires": "never"})

    def media(self, rel, params):
        if self.exists(rel):
            self.reply_json(200, {"url": "https://example.invalid/m" + urllib.parse.quote(rel), "expires": "soon"})

    def fileop(self, path, params):
        def full(p):
            return os.path.join(TREE, p.lstrip("/"))
        op = path[len("/1/fileops/"):] if path.startswith("/1/fileops/") else ""
        if params.get("root") != "dropbox":
            return self.reply_json(400, {"error": "Bad root"})
        if op == "create_folder":
            if os.path.exists(full(params["path"])):
                return self.reply_json(403, {"error": "A file or folder already exists there"})
            os.makedirs(full(params["path"]))
            return self.reply_json(200, metadata(params["path"]))
        if op == "delete":
            target = self.exists(params.get("path", ""))
            if target:
                shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
                self.reply_json(200, {"path": params["path"], "is_deleted": True})
            return
        if op in ("move", "copy"):
            source = self.exists(params.get("from_path", ""))
            if not source:
                return
            if op == "move":
                shutil.move(source, full(params["to_path"]))
            elif os.path.isdir(source):
                shutil.copytree(source, full(params["to_path"]))
            else:
                shutil.copy(source, full(params["to_path"]))
            return self.reply_json(200, metadata(params["to_path"]))
        self.reply_json(404, {"error": "Unknown operation"})


def serve():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    ports = []
    for _ in range(2):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.socket = context.wrap_socket(server.socket, server_side=True)
        ports.append(server.server_address[1])
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(PORT_FILE + ".tmp", "w") as f:
        f.write("%d\n%d" % tuple(ports))
    os.rename(PORT_FILE + ".tmp", PORT_FILE)
    threading.Event().wait()


serve()
