#!/usr/bin/env bash
# Starts an X server in memory (Xvfb) on a free display, with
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
trap 'rm -rf "$dir"' EXIT

# takes_clients N: a client connects to display N and finds a screen of the
# size asked for.
takes_clients() {
  [ "$(DISPLAY=":$1" xdotool getdisplaygeometry 2>/dev/null)" = "${size/x/ }" ]
}

# The display is chosen here, not by the server (-displayfd): a test program
# runs in a network of its own, where the abstract sockets by which a server
# finds a display in use are its own, so two programs' servers would both
# take display 0 and write one keymap file. The lock file in /tmp is shared:
# a server asked for display N takes /tmp/.XN-lock, or says N is taken.
display=$(( 100 + $$ % 800 ))
for _ in $(seq 1 900); do
  # -noreset: else the server regenerates itself whenever its last client
  # leaves and drops a client that connects meanwhile. A phone's tidewren
  # connects twice at start (a child first reads the screen's size and
  # leaves), and the probe below is a client that leaves too: either would
  # now and then cost the program its own connection ("could not connect to
  # display").
  setsid Xvfb ":$display" -noreset -screen 0 "${size}x24" "${framebuffer[@]}" -extension GLX -nolisten tcp > "$dir/log" 2>&1 < /dev/null &
  pid=$!
  # A loaded machine starts Xvfb slowly: the wait lasts while it lives, and
  # the test's own start-up limit stops one that hangs. Until the server
  # holds the lock, the display's socket in /tmp may be another's.
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$display-lock")" = "$pid" ] && takes_clients "$display"; then
      echo "$pid"
      echo "DISPLAY=:$display"
      exit 0
    fi
    sleep 0.05
  done
  wait "$pid" || true
  if ! grep -q -e "Server is already active for display" -e "Cannot establish any listening sockets" "$dir/log"; then
    echo "Xvfb exited:" >&2; cat "$dir/log" >&2; exit 1
  fi
  display=$(( display >= 999 ? 100 : display + 1 ))
done
echo "xvfb.sh: no display of 100-999 was free" >&2
exit 1
