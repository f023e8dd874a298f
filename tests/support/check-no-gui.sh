#!/bin/sh
# check-no-gui.sh <program>...: fails when a program links Qt Gui, Qt Widgets,
# the web engine or Poppler directly, or links no Qt Core at all (then the
# listing itself is in doubt). The libraries without screens and their tests
# must stay free of them.
status=0
for program in "$@"; do
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    if ! printf '%s\n' "$needed" | grep -q '^libQt6Core\.'; then
        echo "$program: no Qt Core among its libraries (not a program of ours?)"
        status=1
    fi
    found=$(printf '%s\n' "$needed" | grep -E '^lib(Qt6(Gui|Widgets|OpenGL|WebEngine[A-Za-z]*)|poppler[-a-z0-9]*)\.')
    if [ -n "$found" ]; then
        echo "$program links:" $found
        status=1
    fi
done
exit $status
