#!/usr/bin/env bash
# The install, as a distribution makes it: cmake --install into a staging
# folder (DESTDIR) with the prefix /usr, then, from there,
# - every file in its XDG place, and no path of the build folder in any;
# - the desktop entry and the AppStream metainfo pass their validators;
# - the installed printjob prints a PDF document (the PDF reader plug-in)
#   and a web page (printjob-capture) into files that Ghostscript reads back
#   page by page;
# - the installed tidewren draws its first frame on an X server (Xvfb).
#   install-test.sh BUILD_DIR PRIVATE_DIR   (PRIVATE_DIR: the plug-ins' folder under the prefix)
set -euo pipefail
build=$(cd "$1" && pwd)
private=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(mktemp -d)
xvfb=
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$stage"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >"$stage/install.log"
root=$stage/root/usr

for file in bin/tidewren bin/printjob "$private/printjob-capture" "$private/printjob-reaper"; do
  [ -x "$root/$file" ] || fail "$file is not installed as a program"
done
for file in "$private/libtw_pdf_reader.so" "$private/libtw_dnssd.so" share/applications/tidewren.desktop \
            share/metainfo/org.tidewren.Tidewren.metainfo.xml; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
if [ -d "$source/resources/icons/hicolor" ]; then
  while read -r icon; do
    [ -f "$root/share/icons/$icon" ] || fail "share/icons/$icon is not installed"
  done < <(cd "$source/resources/icons" && find hicolor -type f)
fi
if found=$(grep -rlF "$build" "$stage/root"); then
  fail "installed files name the build folder: $found"
fi

desktop-file-validate "$root/share/applications/tidewren.desktop" >"$stage/desktop" 2>&1 \
  || fail "desktop-file-validate: $(cat "$stage/desktop")"
grep -qx 'Icon=tidewren' "$root/share/applications/tidewren.desktop" || fail "the desktop entry names no Icon=tidewren"
appstreamcli validate --no-net "$root/share/metainfo/org.tidewren.Tidewren.metainfo.xml" >"$stage/metainfo" 2>&1 \
  || fail "appstreamcli validate: $(cat "$stage/metainfo")"

# Each job into a PostScript file, read back by Ghostscript: the pages it draws.
export TIDEWREN_HOME=$stage/home QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=offscreen
pages_of() {
  rm -rf "$stage/pages" && mkdir "$stage/pages"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r20 -o "$stage/pages/%d.png" "$1" >/dev/null 2>&1 || true
  find "$stage/pages" -name '*.png' | wc -l
}
while read -r name pages content; do
  mkdir -p "$TIDEWREN_HOME"
  if ! "$root/bin/printjob" --output "$stage/$name.ps" --kind 4 $content >"$stage/$name.log" 2>&1; then
    fail "printjob $content: $(cat "$stage/$name.log")"
  elif [ "$(pages_of "$stage/$name.ps")" != "$pages" ]; then
    fail "printjob $content: Ghostscript reads $(pages_of "$stage/$name.ps") pages of $stage/$name.ps, not $pages"
  fi
done <<EOF
pdf 2 --document $source/tests/fuzz/corpus/pdf/two-pages.pdf
web 1 --web file://$source/tests/fixtures/web/stripes-200.html
EOF

# The application on an X server until it draws its first frame (or ends).
{ read -r xvfb; read -r display; } < <("$source/tests/peers/xvfb.sh")
coproc APP { DISPLAY=${display#DISPLAY=} QT_QPA_PLATFORM=xcb exec "$root/bin/tidewren" 2>&1; }
app=$APP_PID
drawn=
while IFS= read -r -t 300 line <&"${APP[0]}"; do
  echo "$line" >>"$stage/tidewren.log"
  if [[ $line == *"drew its first frame"* ]]; then drawn=yes; break; fi
done
[ -n "$drawn" ] || fail "the installed tidewren drew no frame: $(cat "$stage/tidewren.log" 2>/dev/null)"

[ "$failures" -eq 0 ] && echo "the installed Tidewren runs from its XDG places"
exit "$((failures > 0))"
