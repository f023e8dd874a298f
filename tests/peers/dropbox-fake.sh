#!/bin/bash
# Starts the fake cloud-storage service (dropbox-fake.py) over HTTPS on
# 127.0.0.1, serving the folder tree $1. A CA and a server certificate for
# 127.0.0.1 are made with openssl first. $2 is "consumer-key:consumer-secret",
# $3 and later "token:token-secret" of the users it knows.
# Prints the server's pid, the API port, the content port, the CA file and the
# request log (one JSON object per line).
set -e
tree=$1; shift
work=$(mktemp -d "${TMPDIR:-/tmp}/dropbox-fake.XXXXXX")
cat > "$work/san.cnf" <<CNF
subjectAltName = IP:127.0.0.1, DNS:localhost
CNF
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tidewren test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$work/server.key" -out "$work/server.csr" >/dev/null 2>&1
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 2 -extfile "$work/san.cnf" -out "$work/server.pem" >/dev/null 2>&1
# Debian's python3, which has python3-oauthlib.
setsid /usr/bin/python3 -u "$(dirname "$0")/dropbox-fake.py" "$tree" "$work" "$@" >"$work/stderr" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -s "$work/ports" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/ports" ] || { kill "$pid" 2>/dev/null; cat "$work/stderr" >&2; echo "fake service did not start" >&2; exit 1; }
echo "$pid"
cat "$work/ports"
echo "$work/ca.pem"
echo "$work/requests.log"
