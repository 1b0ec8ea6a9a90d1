#!/usr/bin/env bash
# One run of a flood against the program on the "General" page, inside a private network
# namespace, on the display the caller set, with settings of its own: prints
# "ROW name cpu_pct late_ms" (CPU in % of a core, the worst lateness of a 100 ms UI timer).
#   bench/flood.sh pty|pty16|pty_bare|tcp|udp [SECONDS] [console]
#   FLOOD_WRAP="perf record -g -o FILE --" runs the program under a profiler.
# pty: 11,500 junk bytes a second on COM3 (the most a 115200 8N1 line carries), a write each
# millisecond as a UART hands them on; pty16: the same every 16 ms, as a USB adapter's latency timer
# gathers them; pty_bare: the pty flood read by a bare window (bench/BareSerialReader.cpp); tcp: 1 MB/s of junk
# from 127.0.0.1:8000; udp: 3,000 discovery answers a second during a search. "console": with the
# traffic console open.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1
seconds=${2:-5}
console=${3:-}
bin=build/${PRESET:-default}/bench
if [[ "${FLOOD_NETNS:-}" != 1 ]]; then
    export FLOOD_NETNS=1
    # Root makes the namespace plainly; anyone else through a user namespace of their own.
    if unshare -n true 2>/dev/null; then ns=(unshare -n); else ns=(unshare -rn); fi
    exec "${ns[@]}" bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
export TESSAROUTE_BROADCAST=127.255.255.255
ports="$(mktemp -d)"
peer_pid=""
cleanup() {
    if [[ -n "$peer_pid" ]]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
    rm -rf "$ports"
}
trap cleanup EXIT
export TESSAROUTE_PORT_DIR="$ports"
# Settings of its own: a remembered link mode of an earlier run would change how this one connects.
export XDG_CONFIG_HOME="$ports/config"
# The peer outlasts the measurement (connect, a settling second, the measured seconds).
peer_seconds=$((seconds + 6))
program=("$bin/tessaroute_flood_bench")
case "$mode" in
    pty | pty16 | pty_bare)
        tick=1
        [[ "$mode" == pty16 ]] && tick=16
        "$bin/flood_peer" pty "$ports/COM3" 11500 "$peer_seconds" "$tick" >"$ports/peer.out" &
        peer_pid=$!
        for _ in $(seq 50); do [[ -e "$ports/COM3" ]] && break; sleep 0.1; done
        if [[ "$mode" == pty_bare ]]; then program=("$bin/bare_serial_reader" "$ports/COM3"); else program+=(pty); fi ;;
    tcp) "$bin/flood_peer" tcp 8000 1000000 "$peer_seconds" >"$ports/peer.out" &
        peer_pid=$!
        program+=(tcp)
        for _ in $(seq 50); do grep -q listening "$ports/peer.out" 2>/dev/null && break; sleep 0.1; done ;;
    udp) "$bin/flood_peer" udp 30600 3000 "$peer_seconds" >"$ports/peer.out" &
        peer_pid=$!
        program+=(udp) ;;
    *) echo "unknown flood $mode" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
result=$(${FLOOD_WRAP:-} "${program[@]}" "$seconds" $console 2>/dev/null | awk '$1 == "cpu_pct"')
kill "$peer_pid" 2>/dev/null || true
wait "$peer_pid" 2>/dev/null || true
peer_pid=""
[[ -n "$result" ]] || { echo "flood $mode: no result" >&2; exit 1; }
echo "ROW ${mode}${console:+_console} $(echo "$result" | awk '{print $2, $4}')"
