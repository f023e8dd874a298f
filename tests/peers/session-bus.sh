#!/usr/bin/env bash
# Starts a private D-Bus session bus; with the argument "keyring", also an
# unlocked gnome-keyring-daemon serving the Secret Service on it; with the
# arguments "eds CARDS.vcf", Evolution Data Server with its built-in address
# book holding the cards of the file. Prints the
# process id to stop (stopping it ends the bus and the keyring and removes
# their folder), then the line
#   DBUS_SESSION_BUS_ADDRESS=unix:path=...
# that clients (ours, secret-tool, dbus-monitor) use to reach the bus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-bare}
cards=${2:-}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-bus.XXXXXX")
sed "s#@SOCKET@#$dir/bus#" "$here/session-bus/session.conf.in" > "$dir/session.conf"
setsid bash "$here/session-bus/serve.sh" "$dir" "$mode" "$cards" > "$dir/log" 2>&1 < /dev/null &
pid=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"

# Ready when the bus answers and, with a keyring, the default collection exists.
ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1 || return 1
  [ "$mode" = eds ] && { [ -e "$dir/seeded" ]; return; }
  [ "$mode" = keyring ] || return 0
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q 'collection/'
}
# A loaded machine starts the bus slowly: the wait lasts while the peer lives,
# and the test's own start-up limit stops one that hangs.
while :; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "session bus peer exited:" >&2; cat "$dir/log" >&2; rm -rf "$dir"; exit 1
  fi
  if ready; then
    echo "$pid"
    echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
    exit 0
  fi
  sleep 0.05
done
