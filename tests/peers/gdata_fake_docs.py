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
  POST /docs/upload-create?drops=D  a resumable upload of an entry with media
                        (the body is the entry's XML, or empty): chunks go to
                        its location, the next D of them end the connection
                        half-way; when complete, 201 with the entry, whose
                        summary is "size=N sha256=H" of the media
  POST /docs/media             an entry with its media in one body
                        (multipart/related, read by email.parser, or the media
                        alone): 201 with the entry (its title, or "media")
  GET /docs/media/N            what post N held as JSON: its Content-Type, Slug,
                        and each part's headers, length and SHA-256
  GET /docs/oauth-secrets      every authorization code, code verifier, access
                        and refresh token and client secret the OAuth 2
                        endpoints issued or received, as a JSON list
  GET|POST /docs/acl           the access rules as a feed; POST adds one (201)
  GET|PUT|DELETE /docs/acl/N   one rule; PUT and DELETE need its ETag
Every /docs path answers 401 to "Authorization: GoogleLogin auth=T" when T
was not issued by this fake (or was forgotten).
"""
import base64
import email.parser
import email.policy
import hashlib
import json
import secrets
import socket
import threading
import urllib.parse
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

import gdata_fake_oauth

PASSWORD = "p&ss=word 1"
ATOM = "http://www.w3.org/2005/Atom"
GD = "http://schemas.google.com/g/2005"
BATCH = "http://schemas.google.com/gdata/batch"
KIND = GD + "#kind"
ACL = "http://schemas.google.com/acl/2007"
EXTRA = '<x:extra xmlns:x="urn:example:unknown">not in any class</x:extra>'   # an element no class declares

lock = threading.Lock()
issued = set()
captcha_answered = set()
entries = {}
moving_uploads = {}
media_posts = []
rules = {}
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
    elif action == "upload-create" and method == "POST":
        create_upload(handler, q, body)
    elif action == "upload" and len(parts) > 2 and method == "PUT":
        moving_upload(handler, parts[2], body)
    elif action == "media":
        media(handler, method, parts, body)
    elif action == "acl":
        acl(handler, method, parts, body)
    elif action == "oauth-secrets":
        with gdata_fake_oauth.lock:
            seen = sorted(gdata_fake_oauth.secrets_seen)
        handler.reply(200, json.dumps(seen).encode(), content_type="application/json")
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
        if session.get("drops", 0) > 0:
            session["drops"] -= 1
            session["data"] += body[:len(body) // 2]
            return drop_connection(handler)
        session["data"] += body
        have = len(session["data"])
    if have >= session["total"]:
        digest = hashlib.sha256(session["data"]).hexdigest()
        if "title" in session:
            number = new_entry(session["title"])
            entries[number]["summary"] = "size=%d sha256=%s" % (have, digest)
            return handler.reply(201, entry_xml(handler.headers.get("Host"), number).encode(),
                                 content_type="application/atom+xml; charset=UTF-8; type=entry")
        return handler.reply(201, json.dumps({"size": have, "sha256": digest}).encode(),
                             content_type="application/json")
    headers = [("Range", "bytes=0-%d" % (have - 1))] if have else []
    if session.get("moves", True) and not sid.endswith("m"):
        with lock:
            moving_uploads[sid + "m"] = moving_uploads.pop(sid)
        headers.append(("Location", "https://%s/docs/upload/%sm" % (handler.headers.get("Host"), sid)))
    return handler.reply(308, b"", headers)


def drop_connection(handler):
    handler.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial")
    handler.wfile.flush()
    handler.close_connection = True
    handler.connection.shutdown(socket.SHUT_RDWR)


def create_upload(handler, q, body):
    total = handler.headers.get("X-Upload-Content-Length")
    if total is None or not handler.headers.get("X-Upload-Content-Type"):
        return handler.reply(400, b"announce the upload")
    title = "media"
    if body:
        root = parse(handler, body)
        if root is None:
            return None
        title = title_of(root)
    with lock:
        sid = "c%d" % (len(moving_uploads) + 1)
        moving_uploads[sid] = {"data": bytearray(), "total": int(total), "drops": int(q.get("drops", "0")),
                               "moves": False, "title": title,
                               "slug": urllib.parse.unquote(handler.headers.get("Slug", ""))}
    return handler.reply(200, b"", [("Location", "https://%s/docs/upload/%s" % (handler.headers.get("Host"), sid))])


def media(handler, method, parts, body):
    if method == "GET" and len(parts) > 2 and parts[2].isdigit() and int(parts[2]) < len(media_posts):
        return handler.reply(200, json.dumps(media_posts[int(parts[2])]).encode(), content_type="application/json")
    if method != "POST":
        return handler.reply(404, b"no such media post")
    content_type = handler.headers.get("Content-Type", "")
    record = {"contentType": content_type, "slug": handler.headers.get("Slug"), "parts": []}
    title = "media"
    if content_type.startswith("multipart/"):
        head = ("Content-Type: %s\r\nMIME-Version: 1.0\r\n\r\n" % content_type).encode()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        record["boundary"] = message.get_boundary()
        record["defects"] = [str(d) for d in message.defects]
        for part in message.iter_parts():
            record["defects"] += [str(d) for d in part.defects]
            payload = part.get_payload(decode=True) or b""
            record["parts"].append({"headers": dict(part.items()), "length": len(payload),
                                    "sha256": hashlib.sha256(payload).hexdigest()})
            if part.get_content_type() == "application/atom+xml":
                root = parse(handler, payload)
                if root is None:
                    return None
                title = title_of(root)
    else:
        record["parts"].append({"headers": {"Content-Type": content_type}, "length": len(body),
                                "sha256": hashlib.sha256(body).hexdigest()})
    with lock:
        media_posts.append(record)
    number = new_entry(title)
    entries[number]["summary"] = "post %d" % (len(media_posts) - 1)
    handler.reply(201, entry_xml(handler.headers.get("Host"), number).encode(),
                  content_type="application/atom+xml; charset=UTF-8; type=entry")


def rule_xml(host, number):
    r = rules[number]
    url = "https://%s/docs/acl/%d" % (host, number)
    return ('<entry xmlns="%s" xmlns:gd="%s" xmlns:gAcl="%s" gd:etag=%s><id>%s</id>'
            '<category scheme="%s" term="%s#accessRule"/><link rel="edit" href="%s"/>'
            '<gAcl:role value=%s/><gAcl:scope type=%s value=%s/>%s</entry>'
            % (ATOM, GD, ACL, quoteattr(r["etag"]), url, KIND, ACL, url, quoteattr(r["role"]),
               quoteattr(r["type"]), quoteattr(r["value"]), EXTRA))


def store_rule(number, root):
    role = root.find("{%s}role" % ACL)
    scope = root.find("{%s}scope" % ACL)
    rules[number] = {"role": role.get("value", "") if role is not None else "",
                     "type": scope.get("type", "") if scope is not None else "",
                     "value": scope.get("value", "") if scope is not None else "",
                     "etag": '"r%d-%s"' % (number, secrets.token_hex(4))}


def acl(handler, method, parts, body):
    host = handler.headers.get("Host")
    if len(parts) == 2:
        if method == "GET":
            feed = ('<feed xmlns="%s" xmlns:gd="%s" xmlns:gAcl="%s"><id>https://%s/docs/acl</id><title>Rules</title>'
                    '<category scheme="%s" term="%s#accessRule"/>%s%s</feed>'
                    % (ATOM, GD, ACL, host, KIND, ACL, EXTRA,
                       "".join(rule_xml(host, n).replace(' xmlns="%s" xmlns:gd="%s" xmlns:gAcl="%s"' % (ATOM, GD, ACL), "")
                               for n in sorted(rules))))
            return handler.reply(200, feed.encode(), content_type="application/atom+xml")
        if method != "POST":
            return handler.reply(405, b"method not allowed")
        root = parse(handler, body)
        if root is None:
            return None
        with lock:
            number = next_id[0]
            next_id[0] += 1
            store_rule(number, root)
        return handler.reply(201, rule_xml(host, number).encode(), content_type="application/atom+xml")
    number = int(parts[2]) if parts[2].isdigit() else -1
    return edit_one(handler, method, body, rules, number, rule_xml, store_rule)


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
    summary = "<summary>%s</summary>" % escape(e["summary"]) if "summary" in e else ""
    return ('<entry%s gd:etag=%s><id>%s</id><title>%s</title>%s'
            '<category scheme="%s" term="http://schemas.google.com/docs/2007#document" label="document"/>'
            '<link rel="edit" href="%s"/></entry>' % (ns, quoteattr(e["etag"]), url, escape(e["title"]), summary, KIND, url))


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
    edit_one(handler, method, body, entries, number, entry_xml, lambda n, root: store(n, title_of(root)))


def edit_one(handler, method, body, table, number, xml_of, update):
    """GET, PUT or PATCH (with the item's ETag) and DELETE of one stored item."""
    if number not in table:
        return handler.reply(404, b"no such item")
    host = handler.headers.get("Host")
    if method == "GET":
        return handler.reply(200, xml_of(host, number).encode(), content_type="application/atom+xml")
    if handler.headers.get("If-Match") not in (table[number]["etag"], "*"):
        return handler.reply(412, b"Mismatch: etags")
    if method == "DELETE":
        del table[number]
        return handler.reply(200, b"")
    if method not in ("PUT", "PATCH"):
        return handler.reply(405, b"method not allowed")
    root = parse(handler, body)
    if root is None:
        return None
    update(number, root)
    return handler.reply(200, xml_of(host, number).encode(), content_type="application/atom+xml")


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
