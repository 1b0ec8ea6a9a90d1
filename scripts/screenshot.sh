#!/usr/bin/env bash
# Builds the program, runs it on a private virtual X display and writes a picture of the main
# window to docs/screenshot-main.png (or the file given as the first argument). Without an argument
# it also drives the program against the simulated matrix (the system test) for pictures of the
# port states and of the Matrix page: docs/screenshot-status.png and docs/screenshot-matrix.png, and
# takes the main window again at a scale of 2 (docs/screenshot-main-2x.png).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/screenshot-main.png}"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default --target tessaroute program_system_tests

command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

# A display number nobody uses.
display=""
for n in $(seq 99 140); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free X display" >&2; exit 1; }

ports="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rmdir "$ports" 2>/dev/null || true
}
trap cleanup EXIT

# Large enough for the window at a scale of 2 as well.
Xvfb "$display" -screen 0 2640x1600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X${display#:} ]] && break
    sleep 0.1
done

mkdir -p "$(dirname "$out")"
DISPLAY="$display" QT_QPA_PLATFORM=xcb TESSAROUTE_PORT_DIR="$ports" TESSAROUTE_BROADCAST=127.255.255.255 \
    TESSAROUTE_SCREENSHOT="$out" timeout 30 build/default/src/shell/tessaroute
echo "wrote $out"
if [[ $# -eq 0 ]]; then
    DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 TESSAROUTE_PORT_DIR="$ports" \
        TESSAROUTE_BROADCAST=127.255.255.255 TESSAROUTE_SCREENSHOT="$root/docs/screenshot-main-2x.png" \
        timeout 30 build/default/src/shell/tessaroute
    echo "wrote $root/docs/screenshot-main-2x.png"
    DISPLAY="$display" QT_QPA_PLATFORM=xcb TESSAROUTE_BROADCAST=127.255.255.255 TESSAROUTE_SNAPSHOT_DIR="$root/docs" \
        timeout 60 build/default/tests/system/program_system_tests --gtest_filter='*Serial*' >/dev/null
    echo "wrote $root/docs/screenshot-status.png and $root/docs/screenshot-matrix.png"
fi
