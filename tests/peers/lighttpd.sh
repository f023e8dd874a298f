#!/usr/bin/env bash
# Starts a private lighttpd on 127.0.0.1 serving the files of folder $1 for
# the browser's tests, on three random ports (free-port.sh):
#   HTTP_PORT       plain HTTP;
#   HTTPS_PORT      HTTPS with a certificate of a CA made for this run
#                   (test-ca.sh; DIR/ca/ca.pem), for 127.0.0.1 and localhost;
#   UNTRUSTED_PORT  HTTPS with a self-signed certificate no one trusts.
# Under /basic/ the files ask for a login by Basic, under /digest/ by Digest
# (realm "Tidewren Digest"); the user is "alice" with password PASSWORD.
# Everything under /forbidden/ is refused (403, with lighttpd's HTML page).
# /cgi/post.sh answers a form with a page titled "Posted" that shows the
# method and the body; /cgi/slow.sh answers after 30 seconds;
# /cgi/status.sh/CODE/... answers with the HTTP status CODE and a short
# HTML page (a server failing on any path under it). /cgi/session.sh
# answers a page titled "Session" that sets the cookie session=tide-42;
# /cgi/private.sh/PATH answers the file forbidden/PATH of the folder to a
# request that carries that cookie, and 403 to any other. Every request
# is a line "METHOD URI STATUS" in DIR/access.log (written within a second).
# With "--webdav" as second argument every folder also answers WebDAV
# (read-only: PROPFIND and GET), logins included.
# Prints the pid to stop (stopping it ends lighttpd and removes its folder),
# then HTTP_PORT=, HTTPS_PORT=, UNTRUSTED_PORT=, DIR= and PASSWORD=.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/free-port.sh"
docroot=$(cd "$1" && pwd)
modules='"mod_access", "mod_auth", "mod_authn_file", "mod_alias", "mod_cgi", "mod_openssl", "mod_accesslog"'
webdav=
if [ "${2:-}" = "--webdav" ]; then
  modules="$modules, \"mod_webdav\""
  webdav='webdav.activate = "enable"
webdav.is-readonly = "enable"'
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-lighttpd.XXXXXX")
bash "$here/test-ca.sh" "$dir/ca" >/dev/null
cat "$dir/ca/server.pem" "$dir/ca/server.key" > "$dir/server-both.pem"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
  -keyout "$dir/untrusted.key" -out "$dir/untrusted.pem" 2>/dev/null
cat "$dir/untrusted.pem" "$dir/untrusted.key" > "$dir/untrusted-both.pem"
password='wren-Secret-42'
printf 'alice:%s\n' "$password" > "$dir/basic.users"
digest=$(printf '%s' "alice:Tidewren Digest:$password" | md5sum | cut -d' ' -f1)
printf 'alice:Tidewren Digest:%s\n' "$digest" > "$dir/digest.users"
mkdir -p "$dir/cgi"
cat > "$dir/cgi/post.sh" <<'CGI'
#!/bin/sh
body=$(head -c "${CONTENT_LENGTH:-0}")
printf 'Content-Type: text/html\r\n\r\n'
printf '<html><head><title>Posted</title></head><body><p>%s %s</p></body></html>\n' "$REQUEST_METHOD" "$body"
CGI
cat > "$dir/cgi/status.sh" <<'CGI'
#!/bin/sh
code=$(printf '%s' "$PATH_INFO" | cut -d/ -f2)
printf 'Status: %s\r\nContent-Type: text/html\r\n\r\n<html><body>Status %s</body></html>\n' "$code" "$code"
CGI
printf '#!/bin/sh\nsleep 30\nprintf "Content-Type: text/html\\r\\n\\r\\n<title>Late</title>"\n' > "$dir/cgi/slow.sh"
# A page that never ends: its head and a coloured block come at once, then a
# blank every second for as long as someone reads (a reader gone ends it).
cat > "$dir/cgi/endless.sh" <<'CGI'
#!/bin/sh
printf 'Content-Type: text/html\r\n\r\n'
printf '<html><head><title>Endless</title><meta name=viewport content="width=device-width"></head>'
printf '<body style="margin:0"><div style="height:90vh;background:#dec">still coming</div>\n'
while printf ' '; do sleep 1; done
CGI
cat > "$dir/cgi/session.sh" <<'CGI'
#!/bin/sh
printf 'Content-Type: text/html\r\nSet-Cookie: session=tide-42; Path=/\r\n\r\n'
printf '<html><head><title>Session</title></head><body>signed in</body></html>\n'
CGI
printf '#!/bin/sh\nroot=%q\n' "$docroot" > "$dir/cgi/private.sh"
cat >> "$dir/cgi/private.sh" <<'CGI'
file="$root/forbidden$PATH_INFO"
case "$HTTP_COOKIE:$PATH_INFO" in
  *..*) ;;
  *session=tide-42*)
    if [ -f "$file" ]; then
      case "$file" in *.png) type=image/png ;; *) type=application/pdf ;; esac
      printf 'Content-Type: %s\r\nContent-Length: %s\r\n\r\n' "$type" "$(wc -c < "$file")"
      cat "$file"
      exit 0
    fi ;;
esac
printf 'Status: 403\r\nContent-Type: text/html\r\n\r\n<html><body>no session</body></html>\n'
CGI
chmod 755 "$dir/cgi/post.sh" "$dir/cgi/slow.sh" "$dir/cgi/endless.sh" "$dir/cgi/status.sh" "$dir/cgi/session.sh" "$dir/cgi/private.sh"

for attempt in $(seq 10); do
  http=$(random_port); https=$(random_port); untrusted=$(random_port)
  [ "$http" != "$https" ] && [ "$https" != "$untrusted" ] && [ "$http" != "$untrusted" ] || continue
  cat > "$dir/conf" <<CONF
server.document-root = "$docroot"
server.bind = "127.0.0.1"
server.port = $http
server.pid-file = "$dir/pid"
server.errorlog = "$dir/error.log"
server.modules = ($modules)
$webdav
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html", ".txt" => "text/plain", ".zip" => "application/zip", ".png" => "image/png",
                   ".pdf" => "application/pdf", ".jpg" => "image/jpeg")
accesslog.filename = "$dir/access.log"
accesslog.format = "%m %U %s"
alias.url = ("/cgi/" => "$dir/cgi/")
\$HTTP["url"] =^ "/cgi/" { cgi.assign = (".sh" => "/bin/sh") }
# The endless page reaches the reader as it is written.
\$HTTP["url"] =^ "/cgi/endless.sh" { server.stream-response-body = 2 }
auth.backend.plain.userfile = "$dir/basic.users"
auth.backend.htdigest.userfile = "$dir/digest.users"
\$HTTP["url"] =^ "/basic/" {
  auth.backend = "plain"
  auth.require = ("/basic/" => ("method" => "basic", "realm" => "Tidewren Basic", "require" => "valid-user"))
}
\$HTTP["url"] =^ "/forbidden/" { url.access-deny = ("") }
\$HTTP["url"] =^ "/digest/" {
  auth.backend = "htdigest"
  auth.require = ("/digest/" => ("method" => "digest", "realm" => "Tidewren Digest", "require" => "valid-user"))
}
\$SERVER["socket"] == "127.0.0.1:$https" {
  ssl.engine = "enable"
  ssl.pemfile = "$dir/server-both.pem"
}
\$SERVER["socket"] == "127.0.0.1:$untrusted" {
  ssl.engine = "enable"
  ssl.pemfile = "$dir/untrusted-both.pem"
}
CONF
  # The watcher stops lighttpd and removes the folder when it is killed.
  setsid bash -c 'lighttpd -D -f "$1/conf" & d=$!; trap "kill $d; wait $d; rm -rf \"$1\"" TERM; wait $d' _ "$dir" \
    >/dev/null 2>&1 < /dev/null &
  pid=$!
  if until_serving "$pid" serves_and_answers "$http" "$https" "$untrusted"; then
    echo "$pid"
    echo "HTTP_PORT=$http"
    echo "HTTPS_PORT=$https"
    echo "UNTRUSTED_PORT=$untrusted"
    echo "DIR=$dir"
    echo "PASSWORD=$password"
    exit 0
  fi
  wait "$pid" 2>/dev/null || true
done
echo "lighttpd did not come up:" >&2
cat "$dir/error.log" >&2 2>/dev/null || true
rm -rf "$dir"
exit 1
