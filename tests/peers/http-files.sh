#!/bin/bash
# Serves the files of folder $1 over HTTP on 127.0.0.1 (a free port); with
# "--tls" as second argument over HTTPS, with a certificate for 127.0.0.1
# from a certificate authority made for this run (test-ca.sh).
# Prints the server's pid, then its port, then the path of its request log
# (one line "METHOD PATH TIME" per request, TIME when it was answered, in
# UTC to the millisecond: 2024-05-01T12:00:00.123Z), and with --tls the path
# of the authority's certificate to trust. A missing file answers 404 with an
# error page; "/hang" answers its headers and then holds the connection open
# until the server is stopped; "/slow/PATH" answers PATH after a second;
# "/held/PATH" answers PATH once a file named "released" stands in the folder.
set -e
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
log=$(mktemp "${TMPDIR:-/tmp}/http-files.XXXXXX")
portfile="$log.port"
ca=
if [ "${2:-}" = "--tls" ]; then
  ca="$log.ca"
  bash "$here/test-ca.sh" "$ca" >/dev/null
fi
setsid python3 -u - "$dir" "$log" "$portfile" "$ca" >/dev/null 2>&1 <<'PY' &
import http.server, os, ssl, sys, threading, time
directory, log, portfile, ca = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
class Handler(http.server.SimpleHTTPRequestHandler):
    # Error pages as real servers send them, long enough for a browser to show them as they are.
    error_message_format = ("<!DOCTYPE html><html><head><title>Error %(code)d</title></head><body>"
                            "<h1>Error %(code)d</h1><p>%(message)s</p><p>%(explain)s</p>"
                            + "<!-- " + "padding " * 80 + "-->" + "</body></html>")
    def __init__(self, *a, **k):
        super().__init__(*a, directory=directory, **k)
    def do_GET(self):
        if self.path == "/hang":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.flush()
            threading.Event().wait()
            return
        if self.path.startswith("/slow/"):
            time.sleep(1)
            self.path = self.path[len("/slow"):]
        if self.path.startswith("/held/"):
            while not os.path.exists(os.path.join(directory, "released")):
                time.sleep(0.02)
            self.path = self.path[len("/held"):]
        super().do_GET()
    def log_message(self, fmt, *args):
        now = time.time()
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(now)) + ".%03dZ" % int(now % 1 * 1000)
        with open(log, "a") as f:
            f.write("%s %s %s\n" % (self.command, self.path, stamp))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if ca:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(ca, "server.pem"), os.path.join(ca, "server.key"))
    # The handshake runs in the request's thread, so that one slow client holds up no other.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
PY
pid=$!
# A loaded machine starts Python slowly: the wait lasts while the server
# lives, and the test's own start-up limit stops one that hangs.
while kill -0 "$pid" 2>/dev/null; do
  [ -s "$portfile" ] && break
  sleep 0.1
done
[ -s "$portfile" ] || { kill "$pid" 2>/dev/null; echo "http server did not start" >&2; exit 1; }
echo "$pid"
cat "$portfile"; echo
echo "$log"
[ -z "$ca" ] || echo "$ca/ca.pem"
