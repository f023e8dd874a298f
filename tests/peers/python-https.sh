#!/bin/bash
# Starts a Python HTTPS server on 127.0.0.1: python-https.sh PYTHON PROGRAM
# ARGS... runs "PYTHON PROGRAM ARGS... --port-file FILE" (the program binds a
# free port and writes it to FILE). Prints the server's pid, then its port.
set -e
python=$1
program=$2
shift 2
portfile=$(mktemp -u "${TMPDIR:-/tmp}/python-https.XXXXXX")
setsid "$python" -u "$program" "$@" --port-file "$portfile" >/dev/null 2>&1 &
pid=$!
# A loaded machine starts Python slowly: the wait lasts while the server
# lives, and the test's own start-up limit stops one that hangs.
while kill -0 "$pid" 2>/dev/null; do
  [ -s "$portfile" ] && break
  sleep 0.1
done
[ -s "$portfile" ] || { kill "$pid" 2>/dev/null; echo "python https server did not start" >&2; exit 1; }
echo "$pid"
cat "$portfile"; echo
rm -f "$portfile"
