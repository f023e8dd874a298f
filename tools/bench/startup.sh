#!/usr/bin/env bash
# Start-up figure: time from starting Tidewren to its first drawn frame,
# each run with a fresh application home; prints every run and the median.
#   tools/bench/startup.sh [BINARY] [RUNS]
# Runs on $DISPLAY when set (QT_QPA_PLATFORM=xcb), else offscreen.
set -euo pipefail
binary=${1:-build/src/app/tidewren}
runs=${2:-7}
platform=offscreen
[ -n "${DISPLAY:-}" ] && platform=xcb

times=()
for run in $(seq "$runs"); do
  home=$(mktemp -d "${TMPDIR:-/tmp}/tw-startup.XXXXXX")
  start=$(date +%s%N)
  coproc APP { TIDEWREN_HOME=$home QT_QPA_PLATFORM=$platform exec "$binary" 2>&1; }
  pid=$APP_PID
  ms=""
  while IFS= read -r -t 60 line <&"${APP[0]}"; do
    if [[ $line == *"drew its first frame"* ]]; then
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      break
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  [ -n "$ms" ] || { echo "run $run: no first frame" >&2; exit 1; }
  echo "run $run: ${ms} ms"
  times+=("$ms")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
echo "first frame: median ${median} ms over ${runs} runs ($platform)"
