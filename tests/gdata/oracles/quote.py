"""Percent-encodes each argument (given as UTF-8 hex) with urllib.parse in the
four strengths of the feed client and prints one JSON list per argument."""
import json
import sys
from urllib.parse import quote, quote_plus

LEGAL = "!*'();:@&=+$,/?%#[]"
BYTEWISE = "".join(chr(c) for c in range(32, 127) if c != 37)

for arg in sys.argv[1:]:
    text = bytes.fromhex(arg).decode("utf-8")
    print(json.dumps([
        quote(text, safe=LEGAL),
        quote(text, safe=""),
        quote_plus(text, safe=""),
        quote(text, safe=BYTEWISE),
    ]))
