"""Writes a feed built at random (seeded) from several namespaces: known
Atom and document elements mixed with unknown elements and attributes."""
import random
import sys
from xml.sax.saxutils import escape, quoteattr

seed, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(seed)
NS = {"": "http://www.w3.org/2005/Atom", "gd": "http://schemas.google.com/g/2005",
      "docs": "http://schemas.google.com/docs/2007", "x": "urn:example:x", "y": "urn:example:y"}
words = ["alpha", "beta", "gamma", "d&lta", "<eps>", "zeta \"q\"", "ü ñ 日本"]


def word():
    return escape(rng.choice(words))


def unknown(depth=0):
    prefix = rng.choice(["x", "y"])
    attrs = "".join(f" {rng.choice(['x', 'y'])}:a{i}={quoteattr(rng.choice(words))}" for i in range(rng.randint(0, 2)))
    inner = "".join(unknown(depth + 1) for _ in range(rng.randint(0, 2))) if depth < 2 else ""
    return f"<{prefix}:n{depth}{attrs}>{word()}{inner}</{prefix}:n{depth}>"


def entry(i):
    parts = [f"<id>urn:id:{i}</id>", f"<title>{word()} {i}</title>",
             f"<updated>20{rng.randint(10, 20)}-0{rng.randint(1, 9)}-1{rng.randint(0, 9)}T0{rng.randint(0, 9)}:00:00Z</updated>"]
    for _ in range(rng.randint(0, 3)):
        parts.append(f"<link rel={quoteattr(rng.choice(['alternate', 'edit', 'self', 'related']))} href=\"http://example.org/{i}/{rng.randint(0, 99)}\"/>")
    for _ in range(rng.randint(0, 3)):
        parts.append(f"<category scheme=\"urn:s{rng.randint(0, 2)}\" term=\"t{rng.randint(0, 9)}\" label={quoteattr(rng.choice(words))}/>")
    for _ in range(rng.randint(0, 2)):
        parts.append(f"<author><name>{word()}</name><email>a{rng.randint(0, 9)}@example.org</email></author>")
    if rng.random() < 0.5:
        parts.append(f"<gd:resourceId>document:{i}</gd:resourceId>")
    if rng.random() < 0.5:
        parts.append(f"<docs:description>{word()}</docs:description>")
    for _ in range(rng.randint(0, 3)):
        parts.append(unknown())
    rng.shuffle(parts)
    extra = f" x:mark={quoteattr(word())}" if rng.random() < 0.5 else ""
    return f"<entry{extra}>{''.join(parts)}</entry>"


declarations = " ".join(f'xmlns{":" + p if p else ""}="{u}"' for p, u in NS.items())
body = [f"<title>{word()}</title>", "<id>urn:feed</id>", "<updated>2011-01-01T00:00:00Z</updated>"]
body += [unknown() for _ in range(rng.randint(0, 2))]
body += [entry(i) for i in range(rng.randint(1, 6))]
with open(path, "w", encoding="utf-8") as f:
    f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<feed {declarations}>{"".join(body)}</feed>\n')
