#!/usr/bin/env python3
# Random texts encoded by Python's own email.header, quopri and base64, with
# the text each must decode to. One JSON object a line: kind, input (Latin-1
# text of the encoded bytes), charset, expected (text, or hex for bytes).
import base64, json, quopri, random, sys
from email.header import Header

rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
alphabet = ("abcXYZ 019=?_,.\"'()<>\t" "éüßÆ" "日本語テキスト" "한국어" "€")

def text(n):
    return "".join(rnd.choice(alphabet) for _ in range(n))

def out(**kw):
    print(json.dumps(kw, ensure_ascii=True))

for i in range(200):
    t = text(rnd.randint(1, 40)).strip() or "x"
    charset = rnd.choice(["utf-8", "iso-2022-jp", "euc-kr", "shift_jis", "iso-8859-1"])
    try:
        t.encode(charset)
    except UnicodeEncodeError:
        charset = "utf-8"
    h = Header(t, charset, maxlinelen=76).encode()
    out(kind="header", input=h, expected=t)

for i in range(100):
    raw = bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 300)))
    out(kind="qp", input=quopri.encodestring(raw).decode("latin-1"), expected=raw.hex())
    out(kind="base64", input=base64.encodebytes(raw).decode("ascii"), expected=raw.hex())
