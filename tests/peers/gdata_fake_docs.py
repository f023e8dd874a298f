"""The password sign-in and entry-editing endpoints of the fake document feed
provider (gdata-fake.py calls handle() for each request).

  POST /accounts/ClientLogin   the password sign-in form. The account
                        "captcha@example.org" first gets a captcha challenge
                        (403, "Error=CaptchaRequired" with CaptchaToken and a
                        relative CaptchaUrl) until logintoken and
                        logincaptcha answer it; a password other than
                        PASSWORD gets 403 "Error=BadAuthentication";
                        otherwise 200 "SID=..\\nLSID=..\\nAuth=.." with fresh
                        random values
  POST /docs/forget-tokens     the sign-in tokens issued so far stop working
  POST /docs/feed              inserts the entry in the body (201, the stored
                        entry with its id, edit link and ETag)
  GET|PUT|DELETE /docs/entry/N one entry; PUT and DELETE need "If-Match" equal
                        to its ETag (412 otherwise); DELETE answers 200 empty
  POST /docs/batch             a batch feed: each entry's batch:operation
                        (insert, update, delete) is applied and answered with
                        its batch:id and a batch:status
  ANY /docs/echo               the method, headers and body as JSON
  ANY /docs/basic?user=U&pass=P  401 with a Basic challenge unless the request
                        carries those credentials
  POST /docs/upload-start      a resumable upload that moves: its first chunk
                        is answered 308 with "Range" and a new "Location";
                        later chunks go there (the old location answers 404);
                        201 with the stored size and SHA-256 when complete
Every /docs path answers 401 to "Authorization: GoogleLogin auth=T" when T
was not issued by this fake (or was forgotten).
"""
import base64
import hashlib
import json
import secrets
import threading
import urllib.parse
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

PASSWORD = "p&ss=word 1"
ATOM = "http://www.w3.org/2005/Atom"
GD = "http://schemas.google.com/g/2005"
BATCH = "http://schemas.google.com/gdata/batch"
KIND = GD + "#kind"

lock = threading.Lock()
issued = set()
captcha_answered = set()
entries = {}
moving_uploads = {}
next_id = [1]


def handle(handler, head, parts, q, body):
    if head == "accounts" and parts[1:] == ["ClientLogin"]:
        return client_login(handler, body) or True
    if head != "docs":
        return False
    auth = handler.headers.get("Authorization", "")
    if auth.startswith("GoogleLogin auth="):
        with lock:
            known = auth[len("GoogleLogin auth="):] in issued
        if not known:
            handler.reply(401, b"Error=TokenExpired\n")
            return True
    action = parts[1] if len(parts) > 1 else ""
    method = handler.headers.get("X-HTTP-Method-Override") or handler.command
    if action == "forget-tokens":
        with lock:
            issued.clear()
        handler.reply(200, b"forgotten")
    elif action == "feed" and method == "POST":
        insert(handler, body)
    elif action == "entry" and len(parts) > 2:
        one_entry(handler, method, parts[2], body)
    elif action == "batch" and method == "POST":
        batch(handler, body)
    elif action == "echo":
        handler.reply(200, json.dumps({"method": handler.command, "headers": dict(handler.headers.items()),
                                       "body": body.decode("utf-8", "replace")}).encode(),
                      content_type="application/json")
    elif action == "upload-start" and method == "POST":
        with lock:
            sid = "u%d" % (len(moving_uploads) + 1)
            moving_uploads[sid] = {"data": bytearray(), "total": int(handler.headers.get("X-Upload-Content-Length", "0"))}
        handler.reply(200, b"", [("Location", "https://%s/docs/upload/%s" % (handler.headers.get("Host"), sid))])
    elif action == "upload" and len(parts) > 2 and method == "PUT":
        moving_upload(handler, parts[2], body)
    elif action == "basic":
        wanted = "Basic " + base64.b64encode(("%s:%s" % (q.get("user"), q.get("pass"))).encode()).decode()
        if handler.headers.get("Authorization") == wanted:
            handler.reply(200, b"welcome")
        else:
            handler.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="fake"')])
    else:
        handler.reply(404, b"no such document path")
    return True


def moving_upload(handler, sid, body):
    session = moving_uploads.get(sid)
    if session is None:
        return handler.reply(404, b"no such upload")
    spec = handler.headers.get("Content-Range", "")
    have = len(session["data"])
    if not spec.startswith("bytes */"):
        first, last = (int(x) for x in spec[len("bytes "):spec.index("/")].split("-"))
        if first != have or last - first + 1 != len(body):
            return handler.reply(400, b"bad range")
        session["data"] += body
        have = len(session["data"])
    if have >= session["total"]:
        return handler.reply(201, json.dumps({"size": have, "sha256": hashlib.sha256(session["data"]).hexdigest()}).encode(),
                             content_type="application/json")
    headers = [("Range", "bytes=0-%d" % (have - 1))]
    if not sid.endswith("m"):
        with lock:
            moving_uploads[sid + "m"] = moving_uploads.pop(sid)
        headers.append(("Location", "https://%s/docs/upload/%sm" % (handler.headers.get("Host"), sid)))
    return handler.reply(308, b"", headers)


def client_login(handler, body):
    form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True).items()}
    email = form.get("Email", "")
    if email.startswith("captcha@") and email not in captcha_answered:
        if form.get("logintoken") == "ctok-" + email and form.get("logincaptcha") == "fake answer":
            captcha_answered.add(email)
        else:
            reply = "Error=CaptchaRequired\nCaptchaToken=ctok-%s\nCaptchaUrl=Captcha?ctoken=ctok-%s\n" % (email, email)
            return handler.reply(403, reply.encode())
    if form.get("Passwd") != PASSWORD or form.get("accountType") != "HOSTED_OR_GOOGLE":
        return handler.reply(403, b"Error=BadAuthentication\nInfo=The password is wrong\n")
    token = "auth-" + secrets.token_hex(12)
    with lock:
        issued.add(token)
    reply = "SID=sid-%s\nLSID=lsid-%s\nAuth=%s\n" % (secrets.token_hex(12), secrets.token_hex(12), token)
    return handler.reply(200, reply.encode())


def entry_xml(host, number, with_namespaces=True):
    e = entries[number]
    url = "https://%s/docs/entry/%d" % (host, number)
    ns = ' xmlns="%s" xmlns:gd="%s"' % (ATOM, GD) if with_namespaces else ""
    return ('<entry%s gd:etag=%s><id>%s</id><title>%s</title>'
            '<category scheme="%s" term="http://schemas.google.com/docs/2007#document" label="document"/>'
            '<link rel="edit" href="%s"/></entry>' % (ns, quoteattr(e["etag"]), url, escape(e["title"]), KIND, url))


def store(number, title):
    entries[number] = {"title": title, "etag": '"e%d-%s"' % (number, secrets.token_hex(4))}


def title_of(element):
    title = element.find("{%s}title" % ATOM)
    return title.text if title is not None and title.text else ""


def parse(handler, body):
    try:
        return ET.fromstring(body)
    except ET.ParseError:
        handler.reply(400, b"not XML")
        return None


def new_entry(title):
    with lock:
        number = next_id[0]
        next_id[0] += 1
        store(number, title)
    return number


def insert(handler, body):
    root = parse(handler, body)
    if root is None:
        return
    number = new_entry(title_of(root))
    handler.reply(201, entry_xml(handler.headers.get("Host"), number).encode(),
                  content_type="application/atom+xml; charset=UTF-8; type=entry")


def one_entry(handler, method, ident, body):
    number = int(ident) if ident.isdigit() else -1
    if number not in entries:
        return handler.reply(404, b"no such entry")
    host = handler.headers.get("Host")
    if method == "GET":
        return handler.reply(200, entry_xml(host, number).encode(), content_type="application/atom+xml")
    if handler.headers.get("If-Match") not in (entries[number]["etag"], "*"):
        return handler.reply(412, b"Mismatch: etags")
    if method == "DELETE":
        del entries[number]
        return handler.reply(200, b"")
    if method in ("PUT", "PATCH"):
        root = parse(handler, body)
        if root is None:
            return None
        store(number, title_of(root))
        return handler.reply(200, entry_xml(host, number).encode(), content_type="application/atom+xml")
    return handler.reply(405, b"method not allowed")


def batch(handler, body):
    root = parse(handler, body)
    if root is None:
        return
    host = handler.headers.get("Host")
    out = []
    for element in root.findall("{%s}entry" % ATOM):
        ident = element.find("{%s}id" % BATCH)
        op = element.find("{%s}operation" % BATCH)
        kind = op.get("type") if op is not None else "insert"
        batch_id = "<batch:id>%s</batch:id>" % escape(ident.text or "") if ident is not None else ""
        if kind == "insert":
            number, code, reason = new_entry(title_of(element)), 201, "Created"
        else:
            atom_id = element.find("{%s}id" % ATOM)
            number = int(atom_id.text.rsplit("/", 1)[-1]) if atom_id is not None and atom_id.text else -1
            code, reason = (200, "Success") if number in entries else (404, "Not Found")
            if code == 200 and kind == "delete":
                del entries[number]
            elif code == 200:
                store(number, title_of(element))
        status = '<batch:status code="%d" reason="%s"/>' % (code, reason)
        operation = '<batch:operation type="%s"/>' % kind
        if number in entries:
            out.append(entry_xml(host, number, False).replace("</entry>", batch_id + status + operation + "</entry>"))
        else:
            out.append('<entry><id>https://%s/docs/entry/%d</id>%s%s%s</entry>' % (host, number, batch_id, status, operation))
    reply = ('<feed xmlns="%s" xmlns:gd="%s" xmlns:batch="%s"><id>https://%s/docs/batch</id><title>Batch</title>%s</feed>'
             % (ATOM, GD, BATCH, host, "".join(out)))
    handler.reply(200, reply.encode(), content_type="application/atom+xml")
