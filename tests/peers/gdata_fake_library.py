"""A user's document list for the document browser screens (gdata-fake.py
calls handle() for each request). Every path needs a bearer token that the
OAuth 2 endpoints issued (401 otherwise).

  GET /feeds/default/private/full?max-results=M&showfolders=true[&start-index=S]
                        the top list: ENTRIES entries in a fixed order, M a
                        page, with a "next" link while entries remain. Entry
                        0 is the folder "Harbour", 1 a "table" (never
                        shown), 2 an entry without any kind, 3 the PDF
                        "Tide tables.pdf", 4 the folder "Slow folder", then
                        documents "Document NNNN"
  GET /feeds/default/private/full/folder%3Aharbour/contents?...
                        the folder: "Charts" (a folder with no entries) and
                        the documents "Tides" and "Moorings.PDF"
  GET /feeds/default/private/full/folder%3Acharts/contents?...  empty
  GET /feeds/default/private/full/folder%3Aslow/contents?...   answered only
                        once /library/release is asked (a fetch left hanging):
                        "Late answer"
  GET /library/export/ID?exportFormat=pdf
                        a one-page PDF whose title is the entry's id; 400
                        without exportFormat=pdf
  GET /library/release  lets the held folder answer
"""
import threading
import urllib.parse
from xml.sax.saxutils import escape, quoteattr

import gdata_fake_oauth

ENTRIES = 1500
KIND = "http://schemas.google.com/g/2005#kind"
DOCS = "http://schemas.google.com/docs/2007#"
released = threading.Event()

FOLDERS = {
    "harbour": [("folder", "folder:charts", "Charts"), ("document", "document:tides", "Tides"),
                ("pdf", "pdf:moorings", "Moorings.PDF")],
    "charts": [],
    "slow": [("document", "document:late", "Late answer")],
}


def top_entry(i):
    if i == 0:
        return ("folder", "folder:harbour", "Harbour")
    if i == 1:
        return ("table", "table:hidden", "Hidden table")
    if i == 2:
        return (None, "file:plain", "Kindless entry")
    if i == 3:
        return ("pdf", "pdf:tides", "Tide tables.pdf")
    if i == 4:
        return ("folder", "folder:slow", "Slow folder")
    return ("document", "document:%04d" % i, "Document %04d" % i)


def pdf(title):
    """A one-page PDF with the given title, its offsets counted."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
               b"<< /Length 35 >>\nstream\n0 0 0 rg 50 421 495 371 re f\nendstream",
               b"<< /Title (" + title.encode("ascii", "replace").replace(b"(", b"").replace(b")", b"") + b") >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def authorized(handler):
    auth = handler.headers.get("Authorization", "")
    with gdata_fake_oauth.lock:
        grant = gdata_fake_oauth.access_tokens.get(auth[len("Bearer "):]) if auth.startswith("Bearer ") else None
        return grant is not None and grant not in gdata_fake_oauth.revoked_grants


def entry_xml(host, kind, resource, title):
    category = ('<category scheme="%s" term="%s" label="%s"/>' % (KIND, DOCS + kind, kind)) if kind else ""
    src = "https://%s/library/export/%s" % (host, urllib.parse.quote(resource, safe=""))
    return ('<entry><id>https://%s/feeds/id/%s</id><title>%s</title>%s<content type="application/pdf" src=%s/>'
            '<gd:resourceId>%s</gd:resourceId></entry>'
            % (host, escape(resource), escape(title), category, quoteattr(src), escape(resource)))


def feed(handler, q, entries, base):
    per = max(1, int(q.get("max-results", "100")))
    start = max(1, int(q.get("start-index", "1")))
    host = handler.headers.get("Host")
    page = entries[start - 1:start - 1 + per]
    links = []
    if start - 1 + per < len(entries):
        nxt = dict(q, **{"start-index": str(start + per)})
        links.append('<link rel="next" href=%s/>' % quoteattr(base + "?" + urllib.parse.urlencode(nxt)))
    body = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005">'
            '<id>%s</id><title>Documents</title>%s%s</feed>'
            % (escape(base), "".join(links), "".join(entry_xml(host, *e) for e in page))).encode()
    handler.reply(200, body, [("GData-Version", "3.0")], content_type="application/atom+xml; charset=UTF-8; type=feed")


def handle(handler, parts, q):
    """Answers the library's paths; False for any other."""
    path = urllib.parse.urlparse(handler.path).path
    if path == "/library/release":
        released.set()
        handler.reply(200, b"released")
        return True
    listing = path.startswith("/feeds/default/private/full") and "total" not in q
    if not listing and not path.startswith("/library/export/"):
        return False
    if not authorized(handler):
        handler.reply(401, b"unauthorized", [("WWW-Authenticate", 'Bearer error="invalid_token"')])
        return True
    base = "https://%s%s" % (handler.headers.get("Host"), path)
    if path.startswith("/library/export/"):
        if q.get("exportFormat") != "pdf":
            handler.reply(400, b"exportFormat=pdf expected")
        else:
            handler.reply(200, pdf(urllib.parse.unquote(parts[-1])), content_type="application/pdf")
        return True
    rest = path[len("/feeds/default/private/full"):].strip("/").split("/")
    if rest == [""]:
        return feed(handler, q, [top_entry(i) for i in range(ENTRIES)], base) or True
    folder = urllib.parse.unquote(rest[0])
    if len(rest) != 2 or rest[1] != "contents" or not folder.startswith("folder:") or folder[7:] not in FOLDERS:
        handler.reply(404, b"no such folder")
        return True
    if folder == "folder:slow":
        released.wait(120)
    return feed(handler, q, FOLDERS[folder[7:]], base) or True
