#!/usr/bin/env python3
"""oauthlib's view of one OAuth 1 signature. Reads a JSON object from argv[1]:
method, uri, params (name-value pairs, unescaped), client_secret,
token_secret. Prints a JSON object: the signature base string, the
HMAC-SHA1 signature and the PLAINTEXT signature."""
import json
import sys

from oauthlib.oauth1.rfc5849 import signature

case = json.loads(sys.argv[1])
params = [tuple(p) for p in case["params"]]
base = signature.signature_base_string(case["method"], signature.base_string_uri(case["uri"]),
                                       signature.normalize_parameters(params))
print(json.dumps({
    "base": base,
    "hmac": signature.sign_hmac_sha1(base, case["client_secret"], case["token_secret"]),
    "plaintext": signature.sign_plaintext(case["client_secret"], case["token_secret"]),
}))
