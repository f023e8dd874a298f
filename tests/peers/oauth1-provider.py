#!/usr/bin/env python3
"""An OAuth 1.0a provider for the tests, on oauthlib's request-token,
authorization and access-token endpoints with a small in-memory validator.
Access tokens expire after the given lifetime and come with a session
handle; a request to the access-token URL that carries oauth_session_handle
and a current or expired access token refreshes it. /resource honours an
access token a minute past its lifetime, as providers allow for clocks that
differ, so that a signed call a slow machine makes soon after the token
came is not refused. Failures answer in the "oauth_problem=..." form.

  /request_token   signed; answers oauth_token, oauth_token_secret,
                   oauth_callback_confirmed
  /authorize       the user's approval (unsigned GET with oauth_token);
                   answers "oauth_verifier=..."
  /access_token    signed with the request token and oauth_verifier, or a
                   refresh as above
  /resource        signed with an access token; answers "ok <token>"

Started by python-https.sh:
  oauth1-provider.py LOG CERT KEY CONSUMER-KEY:SECRET LIFETIME --port-file FILE
"""
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.oauth1 import RequestValidator
from oauthlib.oauth1.rfc5849 import signature
from oauthlib.oauth1.rfc5849.endpoints import (AccessTokenEndpoint, AuthorizationEndpoint,
                                               RequestTokenEndpoint)

ARGS = sys.argv[1:sys.argv.index("--port-file")]
PORT_FILE = sys.argv[sys.argv.index("--port-file") + 1]
LOG, CERT, KEY = ARGS[:3]
CLIENT_KEY, CLIENT_SECRET = ARGS[3].split(":", 1)
LIFETIME = int(ARGS[4])
GRACE = 60            # seconds /resource honours an access token past its lifetime
lock = threading.Lock()
request_tokens = {}   # token -> {"secret", "verifier", "callback"}
access_tokens = {}    # token -> {"secret", "handle", "expires"}
handles = {}          # session handle -> access token
nonces = set()


def log(entry):
    with lock, open(LOG, "a") as f:
        f.write(json.dumps(entry) + "\n")


class Validator(RequestValidator):
    enforce_ssl = True
    allowed_signature_methods = ("HMAC-SHA1", "PLAINTEXT")
    safe_characters = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")
    client_key_length = (3, 64)
    request_token_length = (10, 64)
    access_token_length = (10, 64)
    nonce_length = (8, 64)
    verifier_length = (10, 64)
    realms = []
    dummy_client = "dummy_client_key"
    dummy_request_token = "dummy_request_token"
    dummy_access_token = "dummy_access_token"

    def check_nonce(self, nonce):
        return 8 <= len(nonce) <= 64

    def validate_client_key(self, client_key, request):
        return client_key == CLIENT_KEY

    def get_client_secret(self, client_key, request):
        return CLIENT_SECRET if client_key == CLIENT_KEY else "dummy"

    def validate_timestamp_and_nonce(self, client_key, timestamp, nonce, request, request_token=None, access_token=None):
        with lock:
            key = (client_key, timestamp, nonce, request_token, access_token)
            if key in nonces or abs(int(timestamp) - time.time()) > 600:
                return False
            nonces.add(key)
        return True

    def validate_requested_realms(self, client_key, realms, request):
        return True

    def get_default_realms(self, client_key, request):
        return []

    def validate_redirect_uri(self, client_key, redirect_uri, request):
        return True

    def save_request_token(self, token, request):
        with lock:
            request_tokens[token["oauth_token"]] = {"secret": token["oauth_token_secret"], "verifier": None,
                                                    "callback": request.redirect_uri}

    def get_redirect_uri(self, token, request):
        return request_tokens.get(token, {}).get("callback") or "oob"

    def get_realms(self, token, request):
        return []

    def validate_request_token(self, client_key, token, request):
        return token in request_tokens

    def get_request_token_secret(self, client_key, token, request):
        return request_tokens.get(token, {}).get("secret", "dummy")

    def verify_request_token(self, token, request):
        return token in request_tokens

    def verify_realms(self, token, realms, request):
        return True

    def save_verifier(self, token, verifier, request):
        with lock:
            request_tokens[token]["verifier"] = verifier["oauth_verifier"]

    def validate_verifier(self, client_key, token, verifier, request):
        return request_tokens.get(token, {}).get("verifier") == verifier

    def invalidate_request_token(self, client_key, request_token, request):
        with lock:
            request_tokens.pop(request_token, None)

    def save_access_token(self, token, request):
        handle = secrets.token_hex(12)
        with lock:
            access_tokens[token["oauth_token"]] = {"secret": token["oauth_token_secret"], "handle": handle,
                                                   "expires": time.time() + LIFETIME}
            handles[handle] = token["oauth_token"]
        token["oauth_session_handle"] = handle
        token["oauth_expires_in"] = str(LIFETIME)


validator = Validator()
request_endpoint = RequestTokenEndpoint(validator)
authorization_endpoint = AuthorizationEndpoint(validator)
access_endpoint = AccessTokenEndpoint(validator)


def problem(body):
    """oauthlib's error replies in the provider's oauth_problem words."""
    text = body.decode() if isinstance(body, bytes) else (body or "")
    return "oauth_problem=signature_invalid&oauth_problem_advice=" + urllib.parse.quote(text)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body, headers=None):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        for k, v in (headers or {}).items():
            if k.lower() not in ("content-length",):
                self.send_header(k, v)
        self.send_header("Content-Type", "application/x-www-form-urlencoded")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        uri = "https://%s%s" % (self.headers.get("Host"), self.path)
        path = urllib.parse.urlparse(self.path).path
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlparse(self.path).query, keep_blank_values=True))
        log({"path": path, "params": sorted(query)})
        headers = dict(self.headers)
        if path == "/request_token":
            h, body, status = request_endpoint.create_request_token_response(uri, "GET", None, headers)
            return self.reply(status, body if status == 200 else problem(body), h)
        if path == "/authorize":
            token = query.get("oauth_token", "")
            if token not in request_tokens:
                return self.reply(401, "oauth_problem=token_rejected")
            h, body, status = authorization_endpoint.create_authorization_response(uri, "GET", None, headers)
            # The approval page: the verifier, whether or not a callback is set.
            location = urllib.parse.urlparse(h.get("Location", "")).query if h.get("Location") else body
            verifier = dict(urllib.parse.parse_qsl(location or "")).get("oauth_verifier", "")
            return self.reply(200, urllib.parse.urlencode({"oauth_verifier": verifier}))
        if path == "/access_token":
            if "oauth_session_handle" in query:
                return self.refresh(uri, query)
            if query.get("oauth_token") not in request_tokens:
                return self.reply(401, "oauth_problem=token_rejected")
            h, body, status = access_endpoint.create_access_token_response(uri, "GET", None, headers)
            return self.reply(status, body if status == 200 else problem(body), h)
        if path == "/resource":
            token = query.get("oauth_token")
            entry = access_tokens.get(token)
            if not entry or entry["expires"] + GRACE < time.time():
                return self.reply(401, "oauth_problem=token_expired")
            if not self.signed_by(uri, query, entry["secret"]):
                return self.reply(401, "oauth_problem=signature_invalid")
            return self.reply(200, "ok " + token)
        self.reply(404, "oauth_problem=unknown_resource")

    def signed_by(self, uri, query, token_secret):
        request = type("R", (), {})()
        request.http_method = "GET"
        request.uri = uri
        request.params = [(k, v) for k, v in signature.collect_parameters(
            uri_query=urllib.parse.urlparse(uri).query, exclude_oauth_signature=True)]
        request.signature = query.get("oauth_signature", "")
        if query.get("oauth_consumer_key") != CLIENT_KEY:
            return False
        if query.get("oauth_signature_method") == "PLAINTEXT":
            return signature.verify_plaintext(request, CLIENT_SECRET, token_secret)
        return signature.verify_hmac_sha1(request, CLIENT_SECRET, token_secret)

    def refresh(self, uri, query):
        handle = query.get("oauth_session_handle")
        old = handles.get(handle)
        if not old or old != query.get("oauth_token") or not self.signed_by(uri, query, access_tokens[old]["secret"]):
            return self.reply(401, "oauth_problem=token_rejected")
        token, secret = secrets.token_hex(12), secrets.token_hex(12)
        with lock:
            del access_tokens[old]
            access_tokens[token] = {"secret": secret, "handle": handle, "expires": time.time() + LIFETIME}
            handles[handle] = token
        self.reply(200, urllib.parse.urlencode({"oauth_token": token, "oauth_token_secret": secret,
                                                "oauth_session_handle": handle,
                                                "oauth_expires_in": str(LIFETIME)}))


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(PORT_FILE + ".tmp", "w") as f:
        f.write("%d" % server.server_address[1])
    os.rename(PORT_FILE + ".tmp", PORT_FILE)
    server.serve_forever()


main()
