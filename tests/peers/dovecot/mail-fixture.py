#!/usr/bin/env python3
# Writes the mail fixtures as a Maildir (argument 1) and what Python's email
# package reads back from each message as JSON (argument 2): per mailbox, the
# messages in order with subject, from, plain and HTML text and attachments
# (part, file name, SHA-256 of the decoded bytes).
import base64, hashlib, json, os, random, sys, time
from email import policy
from email.header import decode_header, make_header
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.parser import BytesParser

maildir, manifest_path = sys.argv[1], sys.argv[2]
rnd = random.Random(5)
T0 = 1331514000  # 12 Mar 2012 01:00 UTC

def date(i):
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(T0 + i * 3600))

def special():
    msgs = []
    # 1. multipart/alternative, encoded subject, a display name with a comma
    m = EmailMessage()
    m["Subject"] = "Caf\u00e9 \u65e5\u672c"
    m["From"] = '"Doe, John" <john@example.org>'
    m["To"] = "alice@example.org, bob@example.org"
    m["Date"] = date(500)
    m.set_content("Plain caf\u00e9 text\nsecond line =3D not an escape\n", cte="quoted-printable")
    m.add_alternative("<p>HTML caf\u00e9</p>\n", subtype="html")
    msgs.append(m)
    # 2. mixed: text, binary attachment named by RFC 2231 disposition, QP and 7bit attachments
    m = EmailMessage()
    m["Subject"] = "Attachments"
    m["From"] = "files@example.org"
    m["Date"] = date(501)
    m.set_content("See the files.\n")
    m.add_attachment(bytes(rnd.randrange(256) for _ in range(3000)), maintype="application",
                     subtype="octet-stream", filename="\u00dcbersicht d\u00e9j\u00e0.bin")
    m.add_attachment("caf\u00e9;1\nna\u00efve;2\n", subtype="csv", filename="table.csv", cte="quoted-printable")
    m.add_attachment("plain seven bit\r\n", filename="note.txt", cte="7bit")
    m.add_attachment(bytes(range(256)) * 40, maintype="image", subtype="png", filename="pic.png")
    msgs.append(m)
    # 3. ISO-2022-JP body and subject
    m = MIMEText("\u65e5\u672c\u8a9e\u306e\u672c\u6587\u3067\u3059\u3002\n", "plain", "iso-2022-jp")
    m["Subject"] = str(make_header([("\u65e5\u672c\u8a9e\u306e\u4ef6\u540d", "iso-2022-jp")])) and \
        make_header([("\u65e5\u672c\u8a9e\u306e\u4ef6\u540d", "iso-2022-jp")]).encode()
    m["From"] = "jp@example.jp"
    m["Date"] = "Mon, 12 Mar 2012 10:00:00 +0900 (JST)"
    msgs.append(m)
    # 4. Shift_JIS, 5. EUC-KR bodies, 8bit
    for text, charset in (("\u30b7\u30d5\u30c8JIS\u306e\u672c\u6587\n", "shift_jis"), ("\ud55c\uad6d\uc5b4 \ubcf8\ubb38\n", "euc-kr")):
        m = EmailMessage()
        m["Subject"] = charset
        m["From"] = "%s@example.org" % charset
        m["Date"] = date(502)
        m.set_content(text.encode(charset), maintype="text", subtype="plain", cte="8bit")
        m.set_param("charset", charset)
        msgs.append(m)
    # 6. raw 8-bit headers (UTF-8 subject, Latin-1 name)
    raw = ("Subject: R\u00e4w UTF-8 subject\r\n".encode("utf-8")
           + "From: J\u00f6rg <joerg@example.de>\r\n".encode("latin-1")
           + b"Date: " + date(503).encode() + b"\r\nCC: copy@example.org\r\n"
           + b"Content-Type: text/plain; charset=utf-8\r\n\r\nraw\r\n")
    msgs.append(raw)
    # 7. broken MIME: an unknown transfer encoding
    msgs.append(b"Subject: Broken\r\nFrom: broken@example.org\r\nDate: " + date(504).encode()
                + b"\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n"
                b"Content-Transfer-Encoding: x-unknown\r\n\r\n?????\r\n")
    # 8. a line "(x)" followed by a line "* item"
    m = EmailMessage()
    m["Subject"] = "Star lines"
    m["From"] = "star@example.org"
    m["Date"] = date(505)
    m.set_content("Hello\n(see below)\n* item one\nK\u00f6ln line (x)\n* star\n")
    msgs.append(m)
    return msgs

def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)

def undecodable():
    """Mails whose texts do not decode as declared, each with what a reader
    shows: the texts read as unlabelled bytes and which of them were guessed."""
    head = lambda subject, extra=b"": crlf(b"Subject: " + subject, b"From: odd@example.org",
                                           b"Date: " + date(600).encode(), b"MIME-Version: 1.0") + extra
    attachment = lambda boundary, name, cte=b"base64", body=b"AAECAwQFBgcICQ==": crlf(
        b"--" + boundary, b"Content-Type: application/octet-stream",
        b'Content-Disposition: attachment; filename="' + name + b'"',
        b"Content-Transfer-Encoding: " + cte, b"", body)
    msgs = []
    # 1. no Content-Type at all, 8-bit UTF-8 bytes in the body
    msgs.append((head(b"No type") + crlf(b"", "Gr\u00fc\u00dfe aus K\u00f6ln".encode()),
                 {"plain": "Gr\u00fc\u00dfe aus K\u00f6ln\r\n", "guessed": ["plain"]}))
    # 2. one Latin-1 byte in a UTF-8 text, beside an attachment
    msgs.append((head(b"Latin-1 in UTF-8", crlf(b'Content-Type: multipart/mixed; boundary="b2"', b""))
                 + crlf(b"--b2", b"Content-Type: text/plain; charset=utf-8", b"Content-Transfer-Encoding: 8bit", b"",
                        b"caf\xe9 costs 3 \xe2\x82\xac")
                 + attachment(b"b2", b"two.bin") + crlf(b"--b2--"),
                 {"plain": "caf\u00e9 costs 3 \u00e2\u201a\u00ac", "guessed": ["plain"]}))
    # 3. the charset "unknown-8bit"
    msgs.append((head(b"Unknown 8bit", crlf(b'Content-Type: multipart/mixed; boundary="b3"', b""))
                 + crlf(b"--b3", b"Content-Type: text/plain; charset=unknown-8bit", b"Content-Transfer-Encoding: 8bit",
                        b"", b"Stra\xdfe")
                 + attachment(b"b3", b"three.bin") + crlf(b"--b3--"),
                 {"plain": "Stra\u00dfe", "guessed": ["plain"]}))
    # 4. the transfer encoding "binary", for the text and the attachment
    binary = bytes(range(0x80, 0x100)) + b"tail"
    msgs.append((head(b"Binary", crlf(b'Content-Type: multipart/mixed; boundary="b4"', b""))
                 + crlf(b"--b4", b"Content-Type: text/plain; charset=utf-8", b"Content-Transfer-Encoding: binary", b"",
                        "na\u00efve binary".encode())
                 + attachment(b"b4", b"four.bin", b"binary", binary) + crlf(b"--b4--"),
                 {"plain": "na\u00efve binary"}))
    # 5. an HTML part that does not decode beside a good plain part
    msgs.append((head(b"Broken HTML", crlf(b'Content-Type: multipart/mixed; boundary="b5"', b""))
                 + crlf(b"--b5", b'Content-Type: multipart/alternative; boundary="a5"', b"",
                        b"--a5", b"Content-Type: text/plain; charset=utf-8", b"Content-Transfer-Encoding: quoted-printable",
                        b"", b"Good plain caf=C3=A9",
                        b"--a5", b"Content-Type: text/html; charset=utf-8", b"Content-Transfer-Encoding: base64", b"",
                        base64.b64encode(b"<p>\xff\xfe broken</p>"), b"--a5--")
                 + attachment(b"b5", b"five.bin") + crlf(b"--b5--"),
                 {"plain": "Good plain caf\u00e9", "html": "<p>\u00ff\u00fe broken</p>", "guessed": ["html"]}))
    # 6. raw 8-bit header lines in Shift_JIS, EUC-JP and code page 1252
    msgs.append((crlf("Subject: \u65e5\u672c\u8a9e\u306e\u4ef6\u540d".encode("cp932"),
                      "From: \u5c71\u7530\u592a\u90ce <yamada@example.jp>".encode("euc-jp"),
                      "To: \u201cQuoted\u201d <q@example.org>".encode("cp1252"),
                      b"Date: " + date(601).encode(), b"Content-Type: text/plain; charset=us-ascii", b"", b"ascii"),
                 {"subject": "\u65e5\u672c\u8a9e\u306e\u4ef6\u540d",
                  "from": "\u5c71\u7530\u592a\u90ce <yamada@example.jp>",
                  "to": "\u201cQuoted\u201d <q@example.org>", "plain": "ascii\r\n"}))
    return msgs

def as_bytes(m):
    return m if isinstance(m, bytes) else m.as_bytes(policy=policy.SMTP)

def decoded_header(msg, name):
    raw = msg.get(name, "")
    if isinstance(raw, str):
        return str(make_header(decode_header(raw))) if raw else ""
    return str(raw)

def raw_header(data, name):
    # 8-bit header lines as a mail reader shows them: UTF-8, else Latin-1.
    for line in data.split(b"\r\n\r\n")[0].split(b"\r\n"):
        if line.lower().startswith(name.lower().encode() + b":"):
            value = line.split(b":", 1)[1].strip()
            try:
                return value.decode("utf-8")
            except UnicodeDecodeError:
                return value.decode("latin-1")
    return ""

def describe(data, expected=None):
    msg = BytesParser(policy=policy.compat32).parsebytes(data)
    if expected:   # what Python's own decoding cannot read is given
        return dict(describe_parts(msg, data, True), **expected)
    return describe_parts(msg, data, False)

def describe_parts(msg, data, texts_given):
    header = data.split(b"\r\n\r\n")[0]
    eight_bit = any(b > 127 for b in header)
    out = {"subject": raw_header(data, "Subject") if eight_bit else decoded_header(msg, "Subject"),
           "from": raw_header(data, "From") if eight_bit else decoded_header(msg, "From"),
           "plain": None, "html": None, "attachments": []}
    def walk(part, spec):
        if part.is_multipart():
            for i, child in enumerate(part.get_payload(), 1):
                walk(child, f"{spec}.{i}" if spec else str(i))
            return
        spec = spec or "1"
        ctype = part.get_content_type()
        attached = (part.get("Content-Disposition", "").lower().startswith("attachment"))
        if ctype in ("text/plain", "text/html") and not attached and out[ctype[5:]] is None:
            cte = part.get("Content-Transfer-Encoding", "7bit").lower()
            if texts_given:
                out[ctype[5:]] = ""
            elif cte in ("7bit", "8bit", "binary", "base64", "quoted-printable"):
                out[ctype[5:]] = part.get_payload(decode=True).decode(part.get_content_charset("us-ascii"))
            return
        payload = part.get_payload(decode=True)
        out["attachments"].append({"part": spec, "name": part.get_filename() or ("attachment-" + spec),
                                   "sha256": hashlib.sha256(payload).hexdigest()})
    walk(msg, "")
    return out

def filler(i):
    m = EmailMessage()
    m["Subject"] = "Message %d" % i
    m["From"] = "sender%d@example.org" % i
    # Dates out of sequence order, so that pages must be sorted.
    m["Date"] = date((i * 37) % 172)
    m.set_content("Body of message %d\n" % i)
    return m

def write(folder, messages):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    if folder != maildir:
        open(os.path.join(folder, "maildirfolder"), "w").close()
    uidlist = ["3 V1331514000 N%d" % (len(messages) + 1)]
    out = []
    for n, m in enumerate(messages, 1):
        m, expected = m if isinstance(m, tuple) else (m, None)
        data = as_bytes(m)
        name = "%d.M%dP1.fixture" % (T0 + n, n)
        with open(os.path.join(folder, "cur", name + ":2,"), "wb") as f:
            f.write(data)
        uidlist.append("%d :%s" % (n, name))
        out.append(describe(data, expected))
    with open(os.path.join(folder, "dovecot-uidlist"), "w") as f:
        f.write("\n".join(uidlist) + "\n")
    return out

inbox = special()
inbox += [filler(i) for i in range(len(inbox) + 1, 173)]
manifest = {"INBOX": write(maildir, inbox)}
boxes = {"INBOX/Sub": [filler(4)], "Lists": [], "Lists/Work": [], "Lists/Work/2012": [], "Lists/Work/2012/Q1": [filler(1)],
         "Sent": [filler(2)], "\u65e5\u672c\u8a9e": [filler(3)], "Empty": [],
         "Undecodable": undecodable()}
def utf7(name):
    return name.encode("utf-7").decode().replace("+", "&").replace("/", ",") if any(ord(c) > 127 for c in name) else name
for name, msgs in boxes.items():
    manifest[name] = write(os.path.join(maildir, "." + ".".join(utf7(p) for p in name.split("/"))), msgs)
with open(manifest_path, "w") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=1)
