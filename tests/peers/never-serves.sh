#!/bin/bash
# A peer that never comes up, for the tests of the peer starter: starts a
# server in a session of its own, as the real scripts do, and another that
# leaves the script's process tree (its parent exits), writes their process
# ids to the file $1 (one a line), then waits for ever, printing nothing.
set -e
pidfile=$1
setsid sleep 100000 >/dev/null 2>&1 < /dev/null &
server=$!
away=$(bash -c 'sleep 100000 >/dev/null 2>&1 < /dev/null & echo $!')
printf '%s\n%s\n' "$server" "$away" > "$pidfile.tmp"
mv "$pidfile.tmp" "$pidfile"
while true; do sleep 1; done
