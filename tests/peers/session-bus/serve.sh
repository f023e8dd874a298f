#!/usr/bin/env bash
# The process that session-bus.sh starts and the tests stop: a private
# session bus in folder $1 and, when $2 is "keyring", an unlocked
# gnome-keyring serving the Secret Service on it, or, when $2 is "eds",
# Evolution Data Server's registry and address-book factory with their
# files in the folder, the built-in address book filled from the vCard
# file $3 (then the file "$1/seeded" exists). SIGTERM stops them all and
# removes the folder.
set -uo pipefail
dir=$1 keyring=$2 cards=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
children=()
stop() {
  kill "${children[@]}" 2>/dev/null
  wait
  rm -rf "$dir"
  exit 0
}
trap stop TERM INT HUP

dbus-daemon --config-file="$dir/session.conf" --nofork --nopidfile &
children+=($!)
source "$here/../free-port.sh"
until_serving "${children[-1]}" bus_answers "$dir/bus" || true
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"

if [ "$keyring" = keyring ]; then
  # The keyring's files stay in the folder, never in the user's home.
  mkdir -m 700 -p "$dir/home/data" "$dir/run"
  printf 'tidewren-test-keyring' | HOME="$dir/home" XDG_DATA_HOME="$dir/home/data" \
    XDG_RUNTIME_DIR="$dir/run" gnome-keyring-daemon --foreground --unlock --components=secrets &
  children+=($!)
fi

if [ "$keyring" = eds ]; then
  mkdir -m 700 -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/run"
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
    XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/run" GSETTINGS_BACKEND=memory
  /usr/libexec/evolution-source-registry &
  children+=($!)
  /usr/libexec/evolution-addressbook-factory &
  children+=($!)
  if ! /usr/bin/python3 "$here/eds-seed.py" "$cards" "$dir/seeded"; then
    # session-bus.sh shows the log and removes the folder.
    echo "eds-seed failed" >&2
    kill "${children[@]}" 2>/dev/null
    wait
    exit 1
  fi
fi
wait
stop
