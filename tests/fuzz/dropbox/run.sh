#!/bin/bash
# Builds the fuzz target with clang into $1 and runs it a fixed number of
# times from the seed corpus (no time limit is asserted).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
runs=${2:-20000}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
home=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$home" "$work"' EXIT
cp "$here"/corpus/* "$work"/
TIDEWREN_HOME=$home "$build/dropbox_json_fuzz" -runs="$runs" -max_len=65536 -seed=1 "$work" 2>&1 | tail -3
