#!/bin/bash
# Builds the fuzz target with clang into $1 and runs it ${2:-20000} times
# from the seed corpus (no time limit is asserted).
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/../run-target.sh" "$here" evernote_service_fuzz "$1" "${2:-20000}"
