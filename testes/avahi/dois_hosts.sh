#!/usr/bin/env bash
# Two computers on a private link, each in network, mount and host-name namespaces of its own
# with its own D-Bus system bus and Avahi daemon: host A (10.77.0.1) runs the announcing test of
# the program given as argument, host B (10.77.0.2) the searching one. Exits 77 (skipped) where
# namespaces or the daemons are not available.
#
#   dois_hosts.sh PROGRAMA_DE_TESTE
set -euo pipefail

if [[ "${1:-}" == --host ]]; then
    # Inside one host: nome, endereço, interface, teste, programa.
    nome=$2 endereco=$3 interface=$4 teste=$5 programa=$6
    mount -t tmpfs tmpfs /run
    mkdir -p /run/dbus /run/avahi-daemon /run/qvtest
    hostname "$nome"
    ip link set lo up
    for _ in $(seq 100); do ip link show "$interface" >/dev/null 2>&1 && break; sleep 0.05; done
    ip addr add "$endereco/24" dev "$interface"
    ip link set "$interface" up
    dbus-daemon --config-file="$QV_AVAHI_PASTA/dbus.conf" --fork --nopidfile
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/qvtest/bus
    sed "s/@NOME@/$nome/; s/@INTERFACE@/$interface/" "$QV_AVAHI_PASTA/avahi.conf.in" \
        >"/run/qvtest/avahi.conf"
    avahi-daemon -f /run/qvtest/avahi.conf --no-drop-root --no-chroot -D
    # Running (state 2) once its host name is established.
    for _ in $(seq 200); do
        dbus-send --system --print-reply --dest=org.freedesktop.Avahi / \
            org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q "int32 2" && break
        sleep 0.05
    done
    codigo=0
    "$programa" --gtest_filter="AvahiEntreHosts.$teste" || codigo=$?
    avahi-daemon -k || true
    exit "$codigo"
fi

programa=$(realpath "$1")
for ferramenta in avahi-daemon dbus-daemon dbus-send unshare ip; do
    command -v "$ferramenta" >/dev/null || { echo "sem $ferramenta"; exit 77; }
done
opcoes=(-nmu --fork)
[[ $EUID -eq 0 ]] || opcoes=(-r "${opcoes[@]}")
unshare "${opcoes[@]}" true 2>/dev/null || { echo "sem namespaces"; exit 77; }

pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
export QV_AVAHI_PASTA=$pasta
cat >"$pasta/dbus.conf" <<'FIM'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/qvtest/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
FIM
cat >"$pasta/avahi.conf.in" <<'FIM'
[server]
host-name=@NOME@
use-ipv4=yes
use-ipv6=no
allow-interfaces=@INTERFACE@
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
FIM

script=$(realpath "$0")
# Host A makes the link, starts host B in namespaces of its own and hands it the other end.
unshare "${opcoes[@]}" bash -c '
    set -euo pipefail
    ip link add qva type veth peer name qvb
    unshare '"${opcoes[*]}"' bash "$0" --host qvhostb 10.77.0.2 qvb Procurar "$1" &
    b=$!
    for _ in $(seq 100); do
        [[ "$(readlink /proc/$b/ns/net)" != "$(readlink /proc/self/ns/net)" ]] && break
        sleep 0.05
    done
    ip link set qvb netns "$b"
    codigo=0
    bash "$0" --host qvhosta 10.77.0.1 qva Anunciar "$1" || codigo=$?
    wait "$b" || codigo=$?
    exit "$codigo"
' "$script" "$programa"
