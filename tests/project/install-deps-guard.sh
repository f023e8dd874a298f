#!/usr/bin/env bash
# scripts/install-deps puts the service-start guard back as it found it:
# a guard file or link that was there comes back unchanged, none is left
# where there was none, whether apt succeeds, fails or the script is ended
# by a signal; and while apt installs, the guard refuses every service.
# apt-get, dpkg-query, sudo and locale are stand-ins on PATH; the guard is a
# file of this test's own (POLICY_RC_D).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/build/peers/lprng/usr/sbin"
touch "$work/build/peers/lprng/usr/sbin/lpd"
chmod 755 "$work/build/peers/lprng/usr/sbin/lpd"

# apt-get: "install" records the guard it finds, then does what FAKE_APT says.
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
case "$1" in
  update) exit 0 ;;
  install)
    { cat "$POLICY_RC_D"; [ -x "$POLICY_RC_D" ] && echo executable; } >"$FAKE_SEEN" 2>&1 || true
    case "$FAKE_APT" in
      ok) exit 0 ;;
      fail) exit 100 ;;
      signal) kill -TERM "$PPID"; exit 0 ;;
    esac ;;
esac
exit 1
EOF
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"     # nothing is installed
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho de_DE.utf8\n' >"$work/bin/locale"
chmod 755 "$work/bin/"*

failures=0
fail() { echo "FAIL [$1]: $2"; failures=$((failures + 1)); }

# The guard's state as one line: absent, a link and its target, or a file's
# mode and digest.
state() {
  if [ -L "$1" ]; then echo "link $(readlink "$1")"
  elif [ -e "$1" ]; then echo "file $(stat -c %a "$1") $(sha256sum <"$1")"
  else echo absent; fi
}

# before: none | file | link; apt: ok | fail | signal; expected exit status.
while read -r before apt want_status; do
  case=$before/$apt
  guard=$work/case/policy-rc.d
  rm -rf "$work/case" && mkdir -p "$work/case"
  case $before in
    file) printf '#!/bin/sh\n# the machine owner\x27s own guard\nexit 0\n' >"$guard"; chmod 700 "$guard" ;;
    link) echo 'exit 0' >"$work/case/target"; ln -s "$work/case/target" "$guard" ;;
  esac
  target_before=$( [ -e "$work/case/target" ] && sha256sum <"$work/case/target" || true )
  state_before=$(state "$guard")
  status=0
  PATH="$work/bin:$PATH" POLICY_RC_D="$guard" FAKE_APT=$apt FAKE_SEEN="$work/case/seen" \
    BUILD_DIR="$work/build" "$root/scripts/install-deps" >"$work/case/out" 2>&1 || status=$?

  [ "$status" -eq "$want_status" ] || fail "$case" "exit status $status, expected $want_status: $(cat "$work/case/out")"
  [ "$(state "$guard")" = "$state_before" ] || fail "$case" "guard left as '$(state "$guard")', was '$state_before'"
  if [ -e "$work/case/target" ] && [ "$(sha256sum <"$work/case/target")" != "$target_before" ]; then
    fail "$case" "the linked file was written through"
  fi
  seen=$(cat "$work/case/seen" 2>/dev/null || echo 'apt-get install not run')
  [ "$seen" = "$(printf '#!/bin/sh\nexit 101\nexecutable')" ] || fail "$case" "during the install the guard was: $seen"
done <<'EOF'
none ok 0
file ok 0
link ok 0
none fail 100
file fail 100
link fail 100
none signal 143
file signal 143
EOF

[ "$failures" -eq 0 ] && echo "install-deps leaves the guard as it found it"
exit "$((failures > 0))"
