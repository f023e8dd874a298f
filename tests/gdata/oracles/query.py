"""Splits each URL argument with urllib.parse and prints one JSON object per
URL: the path (percent-decoded) and the decoded query pairs in order."""
import json
import sys
from urllib.parse import parse_qsl, unquote, urlsplit

for url in sys.argv[1:]:
    parts = urlsplit(url)
    print(json.dumps({"path": unquote(parts.path),
                      "query": parse_qsl(parts.query, keep_blank_values=True, strict_parsing=False)}))
