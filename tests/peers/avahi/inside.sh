#!/usr/bin/env bash
# Runs as process 1 of fresh network, mount and pid namespaces (see ../avahi).
# Nothing here reaches the machine's own network: the only interfaces are
# the namespace's loopback and a veth pair that exists only inside it.
set -euo pipefail
dir=$1
# As process 1 of its pid namespace bash ignores signals it has no trap for;
# when it exits, the kernel ends every other process of the namespace.
trap 'exit 0' TERM INT
here=$(cd "$(dirname "$0")" && pwd)

# Private run-time folders, so that several daemons can run side by side and
# no static service of the machine is published.
mount -t tmpfs tw-run /run
mkdir -p /run/avahi-daemon /run/dbus
if [ -d /etc/avahi/services ]; then mount -t tmpfs tw-services /etc/avahi/services; fi

# mDNS needs a multicast interface; loopback is never used by the daemon.
ip link set lo up
ip link add tw0 type veth peer name tw1
ip link set tw1 up
ip link set tw0 multicast on up
ip addr add 10.203.0.1/24 dev tw0

dbus-daemon --config-file="$dir/dbus-system.conf" --nofork --nopidfile &
bus=$!
source "$here/../free-port.sh"
until_serving "$bus" bus_answers "$dir/bus" || true
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
avahi-daemon -f "$here/avahi-daemon.conf" --no-chroot --no-drop-root --no-rlimits --no-proc-title &
wait -n
