#!/usr/bin/env python3
"""multipart.py BODY-FILE BOUNDARY: reads a multipart/related body with
python's email parser and prints its parts as JSON: each part's headers (in
order) and the SHA-256 of its bytes; "defects" lists what the parser found
wrong."""
import email.parser
import email.policy
import hashlib
import json
import sys

body = open(sys.argv[1], "rb").read()
boundary = sys.argv[2]
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
    b"Content-Type: multipart/related; boundary=\"" + boundary.encode() + b"\"\r\n\r\n" + body)
parts = []
defects = [str(d) for d in message.defects]
for part in message.iter_parts():
    defects += [str(d) for d in part.defects]
    payload = part.get_payload(decode=True) or b""
    parts.append({"headers": [[k, v] for k, v in part.items()], "sha256": hashlib.sha256(payload).hexdigest(),
                  "length": len(payload)})
print(json.dumps({"parts": parts, "defects": defects}))
