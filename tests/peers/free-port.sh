# Sourced by the peer scripts: loopback ports, and waiting for a server to
# serve. A server binds its ports itself: a port is never bound, let go and
# handed on, as anything could take it in between. A loaded machine starts
# servers slowly, so the waits count no tries: they last while the server
# lives. A server that cannot serve (its port taken) exits, the script tries
# other ports, and the test's own start-up limit stops one that hangs.

# A random port of 127.0.0.1 below the kernel's range for automatic ports,
# which every connection's own end takes from, for a server to bind: the
# caller checks that the server it started holds it (serves_here).
random_port() {
  local auto_first
  read -r auto_first _ </proc/sys/net/ipv4/ip_local_port_range
  echo $(( 10000 + RANDOM % (auto_first - 10000) ))
}

# answers PORT...: something accepts TCP connections on each port.
answers() {
  local port
  for port in "$@"; do
    timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || return 1
  done
}

# is_under ANCESTOR PID: PID is ANCESTOR or one of its descendants.
is_under() {
  local p=$2
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$1" ] && return 0
    p=$(sed -n 's/.*) . \([0-9]*\) .*/\1/p' "/proc/$p/stat" 2>/dev/null) || return 1
  done
  return 1
}

# serves_here [-u] PORT...: on each port a TCP socket listens (with -u: a
# UDP socket is bound) that the server this script started holds: $pid or
# a process under it, not another server that took the port meanwhile.
serves_here() {
  local kind=t port holder found
  if [ "$1" = -u ]; then kind=u; shift; fi
  for port in "$@"; do
    found=
    for holder in $(ss -Hl${kind}np "sport = :$port" | grep -o 'pid=[0-9]*' | cut -d= -f2); do
      if is_under "$pid" "$holder"; then found=1; break; fi
    done
    [ -n "$found" ] || return 1
  done
}

# serves_and_answers PORT...: the server this script started serves on each
# port, and accepts a connection there.
serves_and_answers() { serves_here "$@" && answers "$@"; }

# bus_answers SOCKET: the D-Bus daemon on that socket answers. Its socket file
# appears when it binds it, a moment before it listens.
bus_answers() {
  dbus-send --bus="unix:path=$1" --dest=org.freedesktop.DBus --print-reply \
    /org/freedesktop/DBus org.freedesktop.DBus.GetId > /dev/null 2>&1
}

# until_serving PID READY ARGS...: waits until "READY ARGS" is true (0) or PID
# has gone (1).
until_serving() {
  local pid=$1
  shift
  while kill -0 "$pid" 2>/dev/null; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# peer_on_free_port START READY tries up to 20 random ports (random_port):
# "START PORT" must start the server in the background (so that $! is its
# pid); "READY PORT" answers true once the server serves. On success the
# caller's $pid and $port are set; when the server exits, the next port is
# tried. The first port tried is $TW_PEER_FIRST_PORT when set (a test that
# holds that port).
peer_on_free_port() {
  local start=$1 ready=$2 attempt first=${TW_PEER_FIRST_PORT:-}
  for attempt in $(seq 1 20); do
    port=${first:-$(random_port)}
    first=
    "$start" "$port"
    pid=$!
    if until_serving "$pid" "$ready" "$port"; then return 0; fi
    wait "$pid" 2>/dev/null || true
  done
  return 1
}
