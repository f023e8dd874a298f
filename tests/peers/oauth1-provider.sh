#!/bin/bash
# Starts an OAuth 1.0a provider (oauth1-provider.py, oauthlib's endpoints)
# over HTTPS on 127.0.0.1 with a CA made by openssl. $1 is
# "consumer-key:consumer-secret", $2 the access tokens' lifetime in seconds.
# Prints the pid, the port, the CA file and the request log.
set -e
work=$(mktemp -d "${TMPDIR:-/tmp}/oauth1-provider.XXXXXX")
. "$(dirname "$0")/loopback-tls.sh"
make_loopback_certificates "$work"
# Debian's python3, which has python3-oauthlib.
setsid /usr/bin/python3 -u "$(dirname "$0")/oauth1-provider.py" "$work" "$@" >"$work/stderr" 2>&1 &
pid=$!
wait_for_file "$pid" "$work/port" "provider"
echo "$pid"
cat "$work/port"
echo "$work/ca.pem"
echo "$work/requests.log"
