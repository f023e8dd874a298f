# Sourced by the peer scripts: starts a server on a free loopback port.
# peer_on_free_port START READY tries up to 20 random ports: "START PORT"
# must start the server in the background (so that $! is its pid); "READY
# PORT" answers true once the server serves. On success the caller's $pid and
# $port are set; a server that does not come up is stopped and the next port
# tried.
peer_on_free_port() {
  local start=$1 ready=$2 attempt i
  for attempt in $(seq 1 20); do
    port=$(( 20000 + RANDOM % 40000 ))
    "$start" "$port"
    pid=$!
    for i in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      if "$ready" "$port"; then return 0; fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 1
}
