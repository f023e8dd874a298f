#!/bin/bash
# Builds the fuzz target with clang into $1 and runs it a fixed number of
# times from the seed corpus and the feed fixtures (no time limit is asserted).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
runs=${2:-20000}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/corpus/* "$here"/../../fixtures/gdata/* "$work"/
"$build/gdata_feed_fuzz" -runs="$runs" -max_len=65536 -seed=1 "$work" 2>&1 | tail -3
