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
. "$(dirname "$0")/loopback-tls.sh"
make_loopback_certificates "$work"
# Debian's python3, which has python3-oauthlib.
setsid /usr/bin/python3 -u "$(dirname "$0")/dropbox-fake.py" "$tree" "$work" "$@" >"$work/stderr" 2>&1 &
pid=$!
wait_for_file "$pid" "$work/ports" "fake service"
echo "$pid"
cat "$work/ports"
echo "$work/ca.pem"
echo "$work/requests.log"
