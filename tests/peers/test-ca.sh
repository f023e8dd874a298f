#!/bin/bash
# Makes a throw-away certificate authority in folder $1 for one test run:
# ca.pem (the CA), server.pem/server.key (for 127.0.0.1 and localhost) and
# other.pem/other.key (for other.invalid only), both signed by the CA. The
# keys are P-256 elliptic-curve keys: RSA keys take seconds on a loaded machine.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Tidewren test CA" \
  -keyout ca.key -out ca.pem 2>/dev/null
leaf() {
  local name=$1 san=$2
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$name" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
}
leaf server "IP:127.0.0.1,DNS:localhost"
leaf other "DNS:other.invalid"
