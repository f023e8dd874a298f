#!/usr/bin/env bash
# Starts an X server in memory (Xvfb) on a display of its own choosing, with
# a screen of $1 pixels (WIDTHxHEIGHT, 1366x768 when not given) and without
# OpenGL (no GLX), as CI's is. Prints the process id to stop, then the line
#   DISPLAY=:N
# for the clients (our tests, xclip), once a client has connected there and
# found this server's screen. With a folder as $2, the screen's
# pixels are kept there in the file Xvfb_screen0 (XWD), where a test reads
# them without asking the server.
set -euo pipefail
size=${1:-1366x768}
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "xvfb.sh: size WIDTHxHEIGHT, not $size" >&2; exit 2; }
framebuffer=()
if [ -n "${2:-}" ]; then
  [ -d "$2" ] || { echo "xvfb.sh: no folder $2" >&2; exit 2; }
  framebuffer=(-fbdir "$2")
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-xvfb.XXXXXX")
# The file is there before the server starts: the loop below may read it
# before the background job has opened it.
: > "$dir/display"
# -noreset: else the server regenerates itself whenever its last client
# leaves and drops a client that connects meanwhile. A phone's tidewren
# connects twice at start (a child first reads the screen's size and leaves),
# and the probe below is a client that leaves too: either would now and then
# cost the program its own connection ("could not connect to display").
setsid Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" "${framebuffer[@]}" -extension GLX -nolisten tcp 3> "$dir/display" > "$dir/log" 2>&1 < /dev/null &
pid=$!

# takes_clients N: a client connects to display N and finds a screen of the
# size asked for.
takes_clients() {
  [ "$(DISPLAY=":$1" xdotool getdisplaygeometry 2>/dev/null)" = "${size/x/ }" ]
}

# A loaded machine starts Xvfb slowly: the wait lasts while it lives, and the
# test's own start-up limit stops one that hangs.
while :; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "Xvfb exited:" >&2; cat "$dir/log" >&2; exit 1
  fi
  display=$(tr -d '\n' < "$dir/display")
  if [ -n "$display" ] && takes_clients "$display"; then
    echo "$pid"
    echo "DISPLAY=:$display"
    rm -rf "$dir"
    exit 0
  fi
  sleep 0.05
done
