#!/usr/bin/env bash
# Starts the Debian cupsd in a network namespace of its own, listening on
# 127.0.0.1:631 there, with every file of it in a fresh folder. Prints the
# daemon's process id (its /proc/PID/ns/net is the namespace to join), then
#   DIR=the folder (spool/dNNNNN-001 is job N's document, kept after the job)
# Queues, each printing to /dev/null: "tw" (raw), "twppd" (with the PPD
# tests/peers/cupsd/twppd.ppd), "twstopped" (stopped), "twunshared" (not
# shared) and "twrejecting" (not accepting jobs). Every job's document is
# kept in the spool folder, which is what the tests read.
#   --idle-timeout SECONDS  closes a keep-alive connection once it stayed idle
#                           that long (the daemon's Timeout; 900 by default)
set -euo pipefail
idle_timeout=
while [ $# -gt 0 ]; do
  case "$1" in
    --idle-timeout) idle_timeout=$2; shift 2 ;;
    *) echo "cupsd peer: unknown option $1" >&2; exit 1 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
command -v cupsd >/dev/null || { echo "cupsd is not installed" >&2; exit 1; }
command -v ipptool >/dev/null || { echo "ipptool is not installed" >&2; exit 1; }
# A network namespace needs root (CI runs as root).
if [ "$(id -u)" -ne 0 ]; then echo "cupsd peer: must run as root" >&2; exit 1; fi

base=${TIDEWREN_HOME:-${TMPDIR:-/tmp}}
dir=$(mktemp -d "$base/cupsd.XXXXXX")
chmod 755 "$dir"
mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/ppd"
cp "$here/cupsd/twppd.ppd" "$dir/ppd/twppd.ppd"
sed "s#@DIR@#$dir#g" "$here/cupsd/cups-files.conf.in" > "$dir/cups-files.conf"
cp "$here/cupsd/cupsd.conf" "$dir/cupsd.conf"
[ -z "$idle_timeout" ] || echo "Timeout $idle_timeout" >> "$dir/cupsd.conf"
sed "s#@DIR@#$dir#g" "$here/cupsd/printers.conf.in" > "$dir/printers.conf"
chmod 600 "$dir/printers.conf"

setsid unshare --net sh -c 'ip link set lo up && exec cupsd -f -c "$1/cupsd.conf" -s "$1/cups-files.conf"' \
  sh "$dir" > "$dir/stdout" 2>&1 < /dev/null &
pid=$!
# A loaded machine starts cupsd slowly: the wait lasts while it lives, and the
# test's own start-up limit stops one that hangs.
while :; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "cupsd exited:" >&2; cat "$dir/stdout" "$dir/error_log" >&2 2>/dev/null; exit 1
  fi
  if nsenter --net="/proc/$pid/ns/net" ipptool -q -T 1 ipp://127.0.0.1:631/printers/tw "$here/cupsd/printer-state.test" \
       >/dev/null 2>&1; then
    echo "$pid"
    echo "DIR=$dir"
    exit 0
  fi
  sleep 0.05
done
