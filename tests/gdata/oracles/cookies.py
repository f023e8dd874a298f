#!/usr/bin/env python3
"""Reads a JSON list of cases {"set": URL, "cookie": Set-Cookie, "url": URL}
from stdin and prints, for each, the Cookie field python's http.cookiejar
sends to "url" after "set" answered with the Set-Cookie field ("" for none),
as a JSON list."""
import http.cookiejar
import json
import sys
import urllib.request


class Reply:
    def __init__(self, field):
        self.field = field

    def info(self):
        return self

    def get_all(self, name, default=None):
        return [self.field] if name.lower() == "set-cookie" else (default or [])


out = []
for case in json.load(sys.stdin):
    jar = http.cookiejar.CookieJar()
    jar.extract_cookies(Reply(case["cookie"]), urllib.request.Request(case["set"]))
    request = urllib.request.Request(case["url"])
    jar.add_cookie_header(request)
    out.append(request.get_header("Cookie", ""))
print(json.dumps(out))
