"""The OAuth 2 endpoints of the fake document feed provider, on python3-oauthlib's
server classes (authorization code with PKCE, refresh token, bearer tokens).

One client: id "tidewren-test-client", secret "tidewren-test-secret"; any
https or out-of-band redirect URI. Every user is "reader@example.com".

  GET  /o/oauth2/auth?<request>      the sign-in page: Approve and Deny links
  GET  /o/oauth2/auth?<request>&approve=1
                        the out-of-band redirect URI: a page titled
                        "Success code=...&state=..."; any other: 302 to it
                        with code and state
  GET  /o/oauth2/auth?<request>&deny=1
                        "Denied error=access_denied&state=..." (or a 302)
  POST /o/oauth2/token[?expires_in=N] authorization_code (PKCE S256 required)
                        and refresh_token grants; tokens live N seconds
                        (3600 unless given); a refresh issues a new refresh
                        token; a revoked grant answers invalid_grant
  GET  /oauth2/v1/userinfo            bearer-checked: {"email", "verified_email"}
  POST /o/oauth2/revoke               body token=T: revokes T's whole grant
"""
import html
import json
import threading
import urllib.parse

from oauthlib.oauth2 import RequestValidator, WebApplicationServer

CLIENT_ID = "tidewren-test-client"
CLIENT_SECRET = "tidewren-test-secret"
USER = "reader@example.com"
OOB = "urn:ietf:wg:oauth:2.0:oob"

lock = threading.Lock()
codes = {}            # code -> {"scopes", "redirect_uri", "challenge", "method", "grant"}
access_tokens = {}    # token -> grant
refresh_tokens = {}   # token -> {"grant", "scopes"}
revoked_grants = set()
grant_counter = [0]
secrets_seen = set()  # every code, verifier, token and client secret issued or received


class Validator(RequestValidator):
    def client_authentication_required(self, request, *args, **kwargs):
        return True

    def authenticate_client(self, request, *args, **kwargs):
        if request.client_id == CLIENT_ID and request.client_secret == CLIENT_SECRET:
            request.client = type("Client", (), {"client_id": CLIENT_ID})()
            return True
        return False

    def authenticate_client_id(self, client_id, request, *args, **kwargs):
        return False

    def validate_client_id(self, client_id, request, *args, **kwargs):
        return client_id == CLIENT_ID

    def validate_redirect_uri(self, client_id, redirect_uri, request, *args, **kwargs):
        return redirect_uri == OOB or redirect_uri.startswith("https://") or redirect_uri.startswith("http://127.")

    def get_default_redirect_uri(self, client_id, request, *args, **kwargs):
        return OOB

    def validate_response_type(self, client_id, response_type, client, request, *args, **kwargs):
        return response_type == "code"

    def validate_scopes(self, client_id, scopes, client, request, *args, **kwargs):
        return True

    def get_default_scopes(self, client_id, request, *args, **kwargs):
        return ["docs"]

    def is_pkce_required(self, client_id, request):
        return True

    def save_authorization_code(self, client_id, code, request, *args, **kwargs):
        with lock:
            secrets_seen.add(code["code"])
            grant_counter[0] += 1
            codes[code["code"]] = {"scopes": request.scopes, "redirect_uri": request.redirect_uri,
                                   "challenge": request.code_challenge, "method": request.code_challenge_method,
                                   "grant": grant_counter[0]}

    def validate_code(self, client_id, code, client, request, *args, **kwargs):
        with lock:
            entry = codes.get(code)
        if entry is None or entry["grant"] in revoked_grants:
            return False
        request.user = USER
        request.scopes = entry["scopes"]
        request.grant = entry["grant"]
        return True

    def get_code_challenge(self, code, request):
        with lock:
            entry = codes.get(code)
        return entry and entry["challenge"]

    def get_code_challenge_method(self, code, request):
        with lock:
            entry = codes.get(code)
        return entry and entry["method"]

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *args, **kwargs):
        with lock:
            entry = codes.get(code)
        return entry is not None and entry["redirect_uri"] == redirect_uri

    def validate_grant_type(self, client_id, grant_type, client, request, *args, **kwargs):
        return grant_type in ("authorization_code", "refresh_token")

    def invalidate_authorization_code(self, client_id, code, request, *args, **kwargs):
        with lock:
            codes.pop(code, None)

    def validate_refresh_token(self, refresh_token, client, request, *args, **kwargs):
        with lock:
            entry = refresh_tokens.get(refresh_token)
        if entry is None or entry["grant"] in revoked_grants:
            return False
        request.user = USER
        request.grant = entry["grant"]
        return True

    def get_original_scopes(self, refresh_token, request, *args, **kwargs):
        with lock:
            return refresh_tokens[refresh_token]["scopes"]

    def save_bearer_token(self, token, request, *args, **kwargs):
        grant = getattr(request, "grant", None)
        with lock:
            secrets_seen.update(token[k] for k in ("access_token", "refresh_token") if k in token)
            if request.grant_type == "refresh_token":
                refresh_tokens.pop(request.refresh_token, None)
            access_tokens[token["access_token"]] = grant
            if "refresh_token" in token:
                refresh_tokens[token["refresh_token"]] = {"grant": grant, "scopes": request.scopes}


def expires_in(request):
    return int(request.headers.get("X-Fake-Expires-In", "3600"))


server = WebApplicationServer(Validator(), token_expires_in=expires_in)


def page(handler, title, body):
    text = "<!DOCTYPE html><html><head><title>%s</title></head><body>%s</body></html>" % (
        html.escape(title), body)
    handler.reply(200, text.encode(), content_type="text/html; charset=utf-8")


def authorization(handler, q):
    uri = "https://%s%s" % (handler.headers.get("Host"), handler.path)
    try:
        scopes, credentials = server.validate_authorization_request(uri)
    except Exception as error:   # oauthlib's own errors: shown, never a code
        return page(handler, "Error", "<p>%s</p>" % html.escape(str(error)))
    redirect = credentials.get("redirect_uri") or OOB
    state = credentials.get("state") or ""
    if q.get("deny"):
        answer = urllib.parse.urlencode({"error": "access_denied", "state": state})
        if redirect == OOB:
            return page(handler, "Denied " + answer, "<p>Access denied.</p>")
        return handler.reply(302, b"", [("Location", redirect + "?" + answer)])
    if q.get("approve"):
        headers, _, _ = server.create_authorization_response(uri, scopes=scopes, credentials=credentials)
        location = headers["Location"]
        if redirect == OOB:
            answer = urllib.parse.urlparse(location).query
            return page(handler, "Success " + answer,
                        "<p>Copy this code: %s</p>" % html.escape(urllib.parse.parse_qs(answer)["code"][0]))
        return handler.reply(302, b"", [("Location", location)])
    base = html.escape(handler.path)
    return page(handler, "Sign in",
                '<p>Allow access for %s?</p><a id="approve" href="%s&amp;approve=1">Approve</a> '
                '<a id="deny" href="%s&amp;deny=1">Deny</a>' % (html.escape(USER), base, base))


def token(handler, q, body):
    # oauthlib refuses query parameters on the token endpoint: the lifetime
    # travels to it in a header of our own.
    uri = "https://%s/o/oauth2/token" % handler.headers.get("Host")
    form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
    with lock:
        secrets_seen.update(v for k in ("code", "code_verifier", "refresh_token", "client_secret") for v in form.get(k, []))
    headers, text, status = server.create_token_response(
        uri, "POST", body.decode("utf-8", "replace"),
        {"Content-Type": handler.headers.get("Content-Type", ""),
         "X-Fake-Expires-In": q.get("expires_in", "3600")})
    return handler.reply(status, (text or "").encode(), [(k, v) for k, v in headers.items() if k != "Content-Type"],
                         content_type=headers.get("Content-Type", "application/json"))


def userinfo(handler):
    auth = handler.headers.get("Authorization", "")
    with lock:
        grant = access_tokens.get(auth[len("Bearer "):]) if auth.startswith("Bearer ") else None
        valid = grant is not None and grant not in revoked_grants
    if not valid:
        return handler.reply(401, json.dumps({"error": "invalid_token"}).encode(),
                             [("WWW-Authenticate", 'Bearer error="invalid_token"')], content_type="application/json")
    return handler.reply(200, json.dumps({"id": "1", "email": USER, "verified_email": True}).encode(),
                         content_type="application/json; charset=UTF-8")


def revoke(handler, body):
    value = urllib.parse.parse_qs(body.decode("utf-8", "replace")).get("token", [""])[0]
    with lock:
        entry = refresh_tokens.get(value)
        grant = entry["grant"] if entry else access_tokens.get(value)
        if grant is not None:
            revoked_grants.add(grant)
    return handler.reply(200, b"", content_type="text/plain")


def handle(handler, head, parts, q, body):
    """Answers the OAuth 2 paths; False for any other."""
    path = "/".join(parts)
    if path == "o/oauth2/auth" and handler.command == "GET":
        authorization(handler, q)
    elif path == "o/oauth2/token" and handler.command == "POST":
        token(handler, q, body)
    elif path == "oauth2/v1/userinfo" and handler.command == "GET":
        userinfo(handler)
    elif path == "o/oauth2/revoke" and handler.command == "POST":
        revoke(handler, body)
    else:
        return False
    return True
