#!/bin/bash
# Builds the libFuzzer project in folder $1 with clang into $3 and runs its
# target $2 a fixed number of times ($4) from the project's seed corpus (no
# time limit is asserted).
set -euo pipefail
here=$1
target=$2
build=$3
runs=$4
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
home=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$home" "$work"' EXIT
cp "$here"/corpus/* "$work"/
TIDEWREN_HOME=$home "$build/$target" -runs="$runs" -max_len=65536 -seed=1 "$work" 2>&1 | tail -3
