#!/usr/bin/env bash
# Starts snmpd (net-snmp) on a free UDP port of 127.0.0.1, serving the printer
# described by tests/peers/snmpd/<profile>.conf with the read community
# "public" (every profile sets sysName, which tells that it is up). Prints the daemon's pid, then the port.
# snmpd.sh PROFILE standard serves on the standard port 161 of a loopback
# address of its own (127.71.x.y) instead, for a program that asks printers
# there, and prints ADDRESS=... as well; it needs the right to bind port 161 (root).
set -euo pipefail
source "$(dirname "$0")/free-port.sh"
profile=${1:?usage: snmpd.sh PROFILE [standard]}
host=127.0.0.1
here=$(cd "$(dirname "$0")" && pwd)
data="$here/snmpd/$profile.conf"
[ -f "$data" ] || { echo "no profile $data" >&2; exit 1; }
command -v snmpd >/dev/null || { echo "snmpd is not installed" >&2; exit 1; }
command -v snmpget >/dev/null || { echo "snmpget is not installed" >&2; exit 1; }

base=${TIDEWREN_HOME:-${TMPDIR:-/tmp}}
dir=$(mktemp -d "$base/snmpd.XXXXXX")
start_snmpd() {
  local port=$1
  {
    echo "agentaddress udp:$host:$port"
    echo "rocommunity public 127.0.0.0/8"
    echo "dontLogTCPWrappersConnects yes"
    cat "$data"
  } > "$dir/snmpd.conf"
  # Only the modules that serve the profile and check the community; no MIB
  # files are read, so every identifier stays numeric.
  SNMP_PERSISTENT_DIR="$dir/state" MIBS= MIBDIRS=/nonexistent \
    setsid snmpd -f -C -c "$dir/snmpd.conf" -I override,vacm_conf,vacm_vars \
      -M /nonexistent -m "" -Lf "$dir/snmpd.log" </dev/null >/dev/null 2>&1 &
}
snmpd_ready() {
  serves_here -u "$1" &&
  snmpget -v1 -c public -t 0.2 -r 0 -M /nonexistent -m "" "$host:$1" 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1
}

if [ "${2:-}" = standard ]; then
  port=161
  for attempt in $(seq 1 20); do
    host=127.71.$((RANDOM % 250 + 2)).$((RANDOM % 250 + 2))
    start_snmpd "$port"
    pid=$!
    if until_serving "$pid" snmpd_ready "$port"; then
      echo "$pid"
      echo "$port"
      echo "ADDRESS=$host"
      exit 0
    fi
    wait "$pid" 2>/dev/null || true
  done
elif peer_on_free_port start_snmpd snmpd_ready; then
  echo "$pid"
  echo "$port"
  exit 0
fi
echo "snmpd did not start; log:" >&2
cat "$dir/snmpd.log" >&2 || true
exit 1
