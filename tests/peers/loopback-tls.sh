# Sourced by the peer scripts that serve HTTPS on loopback.
# make_loopback_certificates DIR: a throw-away CA (DIR/ca.pem) and a server
# certificate for 127.0.0.1 signed by it (DIR/server.pem, DIR/server.key).
make_loopback_certificates() {
  local dir=$1
  printf 'subjectAltName = IP:127.0.0.1, DNS:localhost\n' > "$dir/san.cnf"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tidewren test CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$dir/server.key" -out "$dir/server.csr" >/dev/null 2>&1
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/san.cnf" -out "$dir/server.pem" >/dev/null 2>&1
}

# wait_for_file PID FILE NAME: waits up to 10 s for the server PID to write
# FILE (its ports); on failure stops it and prints its DIR/stderr.
wait_for_file() {
  local pid=$1 file=$2 name=$3
  for _ in $(seq 100); do
    [ -s "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  cat "$(dirname "$file")/stderr" >&2
  echo "$name did not start" >&2
  return 1
}
