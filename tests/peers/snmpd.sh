#!/usr/bin/env bash
# Starts snmpd (net-snmp) on a free UDP port of 127.0.0.1, serving the printer
# described by tests/peers/snmpd/<profile>.conf with the read community
# "public" (every profile sets sysName, which tells that it is up). Prints the daemon's pid, then the port.
set -euo pipefail
source "$(dirname "$0")/free-port.sh"
profile=${1:?usage: snmpd.sh PROFILE}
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
    echo "agentaddress udp:127.0.0.1:$port"
    echo "rocommunity public 127.0.0.1"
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
  snmpget -v1 -c public -t 0.2 -r 0 -M /nonexistent -m "" "127.0.0.1:$1" 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1
}

if peer_on_free_port start_snmpd snmpd_ready; then
  echo "$pid"
  echo "$port"
  exit 0
fi
echo "snmpd did not start; log:" >&2
cat "$dir/snmpd.log" >&2 || true
exit 1
