#!/usr/bin/env python3
# Mails built by Python's email package, written into a folder as .eml files
# with what each holds as Python reads it back: one JSON object a line with
# file, plain, html and the attachments (name, type, hex of the bytes).
import json, os, random, sys
from email.message import EmailMessage
from email.policy import SMTP

folder = sys.argv[1]
rnd = random.Random(7)
texts = ["Grüße aus Köln", "日本語のメール", "plain ascii text", "€ 100, ½ price", "한국어 본문"]

def body(n):
    return "\n".join(rnd.choice(texts) + " " + str(i) for i in range(n)) + "\n"

for i in range(12):
    m = EmailMessage()
    m["From"] = "Sender %d <sender%d@example.org>" % (i, i)
    m["To"] = "a@example.org, b@example.org"
    m["Subject"] = rnd.choice(texts) + " #%d" % i
    charset = rnd.choice(["utf-8", "iso-8859-1", "iso-2022-jp", "euc-kr", "shift_jis"])
    plain = body(rnd.randint(1, 30))
    try:
        plain.encode(charset)
    except UnicodeEncodeError:
        charset = "utf-8"
    cte = rnd.choice(["quoted-printable", "base64", "8bit"])
    m.set_content(plain, charset=charset, cte=cte if charset != "iso-2022-jp" else "7bit")
    html = None
    if i % 2 == 0:
        html = "<html><body><p>%s</p></body></html>\n" % rnd.choice(texts)
        m.add_alternative(html, subtype="html")
    attachments = []
    for k in range(i % 3):
        data = bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 3000)))
        name = rnd.choice(["report.pdf", "résumé.pdf", "写真.png", "a long name with blanks.bin"])
        maintype, subtype = {"pdf": ("application", "pdf"), "png": ("image", "png")}.get(
            name.rsplit(".", 1)[1], ("application", "octet-stream"))
        m.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
        attachments.append({"name": name, "type": maintype + "/" + subtype, "hex": data.hex()})
    path = os.path.join(folder, "m%02d.eml" % i)
    with open(path, "wb") as f:
        f.write(m.as_bytes(policy=SMTP))
    print(json.dumps({"file": path, "plain": m.get_body(("plain",)).get_content(),
                      "html": html, "attachments": attachments}, ensure_ascii=True))
