#!/usr/bin/env bash
# Starts LPRng's lpd on a free TCP port of 127.0.0.1 with one queue, "tw",
# whose jobs stay in a spool folder of their own. The daemon comes from the
# folder that scripts/install-deps extracts the lprng package into (BUILD/peers/lprng),
# so nothing is installed on the machine. Its fixed configuration path is
# given its files through an overlay of /etc in a private mount namespace.
# Prints the daemon's pid, then the port, then the spool folder.
# Usage: lpd.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/free-port.sh"
build=${1:?usage: lpd.sh BUILD_DIR}
lpd="$build/peers/lprng/usr/sbin/lpd"
[ -x "$lpd" ] || { echo "lpd is not extracted at $lpd (run scripts/install-deps)" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then echo "lpd peer: must run as root (mount namespace)" >&2; exit 1; fi

base=${TIDEWREN_HOME:-${TMPDIR:-/tmp}}
dir=$(mktemp -d "$base/lpd.XXXXXX")
spool="$dir/spool/tw"
mkdir -p "$spool" "$dir/etc/lprng" "$dir/work"
chmod 700 "$spool"
touch "$dir/log"
cat > "$dir/etc/lprng/lpd.perms" <<PERMS
DEFAULT ACCEPT
PERMS
cat > "$dir/printcap" <<CAP
tw:sd=$spool:lp=/dev/null:sh:mx=0:save_when_done
CAP

start_lpd() {
  local port=$1
  cat > "$dir/etc/lprng/lpd.conf" <<CONF
printcap_path=$dir/printcap
lpd_printcap_path=$dir/printcap
lockfile=$dir/lpd.lock
lpd_port=127.0.0.1%$port
lpd_listen_port=127.0.0.1%$port
unix_socket_path=off
perms_path=/etc/lprng/lpd.perms
user=root
group=root
CONF
  setsid unshare --mount --propagation private sh -c \
    "mount -t overlay overlay -o lowerdir=/etc,upperdir=$dir/etc,workdir=$dir/work /etc && exec \"\$0\" -F -L \"\$1\" -p 127.0.0.1%$port -P off" \
    "$lpd" "$dir/log" </dev/null >"$dir/out" 2>&1 &
}
lpd_ready() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if peer_on_free_port start_lpd lpd_ready; then
  echo "$pid"
  echo "$port"
  echo "$spool"
  exit 0
fi
echo "lpd did not start:" >&2
cat "$dir/out" "$dir/log" >&2 || true
exit 1
