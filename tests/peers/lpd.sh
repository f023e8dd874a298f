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
# A second queue takes the job that shows the daemon serves; "tw" stays empty.
probe_spool="$dir/spool/ready"
mkdir -p "$spool" "$probe_spool" "$dir/etc/lprng" "$dir/work"
chmod 700 "$spool" "$probe_spool"
touch "$dir/log"
cat > "$dir/etc/lprng/lpd.perms" <<PERMS
DEFAULT ACCEPT
PERMS
cat > "$dir/printcap" <<CAP
tw:sd=$spool:lp=/dev/null:sh:mx=0:save_when_done
ready:sd=$probe_spool:lp=/dev/null:sh:mx=0:save_when_done
CAP

# lpd gives up on a client that sends no command for connect_timeout (10 s
# unless set) whenever send_job_rw_timeout is 0, and on one that does not
# close within send_query_rw_timeout (30 s): a loaded machine stalls a client
# that long. The daemon waits longer than any test may last; the test's own
# time limit ends a job that hangs.
wait_limit=3600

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
connect_timeout=$wait_limit
send_job_rw_timeout=$wait_limit
send_query_rw_timeout=$wait_limit
CONF
  setsid unshare --mount --propagation private sh -c \
    "mount -t overlay overlay -o lowerdir=/etc,upperdir=$dir/etc,workdir=$dir/work /etc && exec \"\$0\" -F -L \"\$1\" -p 127.0.0.1%$port -P off" \
    "$lpd" "$dir/log" </dev/null >"$dir/out" 2>&1 &
}

# serves_a_job PORT: a job sent to the queue "ready" lands in its spool, so
# the daemon accepts, forks its job reader and spools. The job ends with the
# connection (a data file of length 0), as our LPR jobs do.
serves_a_job() {
  python3 - "$1" <<'PROBE' || return 1
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1]))) as s:
    def command(line):
        s.sendall(line)
        if s.recv(1) != b"\0":
            sys.exit(1)
    control = b"Hlocalhost\nPprobe\nldfA001localhost\n"
    command(b"\x02ready\n")
    command(b"\x02%d cfA001localhost\n" % len(control))
    command(control + b"\0")
    command(b"\x030 dfA001localhost\n")
    s.sendall(b"ready\n")
    s.shutdown(socket.SHUT_WR)
    if s.recv(1) != b"\0":
        sys.exit(1)
PROBE
  compgen -G "$probe_spool/df*" >/dev/null
}

# Until it binds, the port may be another server's (the port was free when
# chosen, not since), and an lpd that cannot bind exits.
lpd_ready() { serves_here "$1" && serves_a_job "$1"; }

if peer_on_free_port start_lpd lpd_ready; then
  echo "$pid"
  echo "$port"
  echo "$spool"
  exit 0
fi
echo "lpd did not start:" >&2
cat "$dir/out" "$dir/log" >&2 || true
exit 1
