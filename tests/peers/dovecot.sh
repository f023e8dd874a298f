#!/usr/bin/env bash
# Starts a private Dovecot on 127.0.0.1 with the mail fixtures: a CA made by
# openssl for this run (test-ca.sh), a Maildir written by Python's email
# package (dovecot/mail-fixture.py) for the user "alice", two random ports
# (free-port.sh: imap with STARTTLS, imaps). Mailbox levels are separated by "/", or by
# the character given as $1 (".", as many servers do; the manifest names
# the mailboxes with "/" all the same). Prints the pid to stop (stopping it
# ends Dovecot and removes its folder), then IMAP_PORT=, IMAPS_PORT=, DIR=
# (the folder: ca/ca.pem, manifest.json, conf) and PASSWORD=.
set -euo pipefail
separator=${1:-/}
[[ $separator =~ ^[./]$ ]] || { echo "dovecot.sh: separator / or ., not $separator" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/free-port.sh"
password='pa ss"w\rd'

# The folder holds the CA's key: it goes however the script ends, unless a
# Dovecot serves from it, whose watcher removes it when Dovecot ends (stopped
# or not). Each try has a folder of its own.
dir=
trap 'rm -rf "$dir"' EXIT
for attempt in $(seq 10); do
  imap=$(random_port); imaps=$(random_port)
  [ "$imap" != "$imaps" ] || continue
  dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-dovecot.XXXXXX")
  chmod 755 "$dir"
  bash "$here/test-ca.sh" "$dir/ca" >/dev/null
  chmod 644 "$dir/ca/"*.key
  printf 'alice:{PLAIN}%s\n' "$password" > "$dir/passwd"
  python3 "$here/dovecot/mail-fixture.py" "$dir/home/alice/Maildir" "$dir/manifest.json"
  chown -R 65534:65534 "$dir/home"
  sed -e "s#@DIR@#$dir#g" -e "s#@IMAP_PORT@#$imap#" -e "s#@IMAPS_PORT@#$imaps#" -e "s#@SEPARATOR@#$separator#" \
    "$here/dovecot/dovecot.conf.in" > "$dir/conf"
  setsid bash -c 'dovecot -F -c "$1/conf" & d=$!; trap "kill $d; rm -rf \"\$1\"" TERM; wait $d; wait $d; rm -rf "$1"' _ "$dir" \
    >/dev/null 2>&1 < /dev/null &
  pid=$!
  if until_serving "$pid" serves_and_answers "$imap" "$imaps"; then
    trap - EXIT
    echo "$pid"
    echo "IMAP_PORT=$imap"
    echo "IMAPS_PORT=$imaps"
    echo "DIR=$dir"
    echo "PASSWORD=$password"
    exit 0
  fi
  wait "$pid" 2>/dev/null || true
  cat "$dir/log" >&2 2>/dev/null || true
done
echo "dovecot did not come up" >&2
exit 1
