#!/usr/bin/env bash
# A raw-port printer made of socat: it takes one connection on a free port
# of 127.0.0.1, writes what it reads into a file, and closes the connection
# once the client has ended its data (socat's own behaviour at the end of
# its input). Prints socat's pid, then the port, then the file.
# Usage: socat-raw.sh
set -euo pipefail
source "$(dirname "$0")/free-port.sh"
command -v socat >/dev/null || { echo "socat is not installed (scripts/install-deps)" >&2; exit 1; }
base=${TIDEWREN_HOME:-${TMPDIR:-/tmp}}
file=$(mktemp "$base/socat-raw.XXXXXX")
start_socat() {
  setsid socat -u "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr" "OPEN:$file,trunc" </dev/null >/dev/null 2>&1 &
}
# Ready once it listens: a connection to look would be the one it serves.
listening() { serves_here "$1"; }
if peer_on_free_port start_socat listening; then
  echo "$pid"
  echo "$port"
  echo "$file"
  exit 0
fi
echo "socat did not start" >&2
exit 1
