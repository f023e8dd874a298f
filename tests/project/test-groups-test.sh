#!/usr/bin/env bash
# A test program that cannot list its tests stands as one failing test that
# says why, and the tests of the other programs still run.
set -euo pipefail
groups=${1:?usage: test-groups-test.sh TEST_GROUPS_CMAKE}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/broken_tests" <<'PROGRAM'
#!/bin/sh
echo "cannot load a library" >&2
exit 3
PROGRAM
chmod +x "$dir/broken_tests"
cmake -DEXECUTABLE="$dir/broken_tests" -DFILTER= -DKIND=unit -DLABELS=probe -DENVIRONMENT= -DTIMEOUT=60 \
  -DPER_PROCESS=6 -DWEIGHT=1 -DOUTPUT="$dir/broken_tests.cmake" -P "$groups"
cat > "$dir/CTestTestfile.cmake" <<TESTS
include("$dir/broken_tests.cmake")
add_test(Other.Runs true)
TESTS
if (cd "$dir" && ctest --output-on-failure) > "$dir/out" 2>&1; then
  echo "ctest passed with a program that cannot list its tests:"; cat "$dir/out"; exit 1
fi
grep -q "Other.Runs .*Passed" "$dir/out" || { echo "the other test did not run:"; cat "$dir/out"; exit 1; }
grep -q "broken_tests_unit_NOT_LISTED .*Failed" "$dir/out" || { echo "no failing test for the program:"; cat "$dir/out"; exit 1; }
grep -q "cannot load a library" "$dir/out" || { echo "the failure does not say why:"; cat "$dir/out"; exit 1; }
echo "ok"
