#!/usr/bin/env bash
# Starts avahi-daemon on a private D-Bus system bus, inside network, mount and
# pid namespaces of its own. Prints the process id to stop (killing it ends
# every process of the namespaces), then the line
#   DBUS_SYSTEM_BUS_ADDRESS=unix:path=...
# that clients (ours and avahi-publish) use to reach the daemon.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
base=${TIDEWREN_HOME:-${TMPDIR:-/tmp}}
dir=$(mktemp -d "$base/avahi.XXXXXX")
sed "s#@SOCKET@#$dir/bus#" "$here/avahi/dbus-system.conf.in" > "$dir/dbus-system.conf"

# Creating the namespaces needs root (avahi-daemon also hands its run-time
# folder to the avahi user, which a user namespace cannot map).
if [ "$(id -u)" -ne 0 ]; then echo "avahi peer: must run as root" >&2; exit 1; fi
setsid unshare --net --mount --pid --fork --kill-child --mount-proc \
  bash "$here/avahi/inside.sh" "$dir" > "$dir/log" 2>&1 < /dev/null &
unshare_pid=$!
# The process to stop is the namespace's first process, the child of unshare.
# A loaded machine starts it slowly: the waits below last while it lives, and
# the test's own start-up limit stops a peer that hangs.
pid=
while kill -0 "$unshare_pid" 2>/dev/null; do
  pid=$(cat "/proc/$unshare_pid/task/$unshare_pid/children" 2>/dev/null | awk '{print $1}') || true
  [ -n "$pid" ] && break
  sleep 0.02
done
[ -n "$pid" ] || { echo "avahi peer did not start" >&2; cat "$dir/log" >&2; exit 1; }

export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
while :; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "avahi peer exited:" >&2; cat "$dir/log" >&2; exit 1
  fi
  # Server state 2: running, host name established.
  if dbus-send --system --print-reply --dest=org.freedesktop.Avahi / \
       org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2'; then
    echo "$pid"
    echo "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS"
    exit 0
  fi
  sleep 0.05
done
