#!/usr/bin/env bash
# Builds the program, runs it on a private virtual X display and writes a picture of the main
# window to docs/screenshot-main.png (or the file given as the first argument). Without an argument
# it also drives the program against the simulated matrix (the system test) for pictures of the
# port states and of the Matrix page: docs/screenshot-status.png and docs/screenshot-matrix.png.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/screenshot-main.png}"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default --target tessaroute program_system_tests

source "$root/scripts/xvfb.sh"
ports="$(mktemp -d)"
cleanup() {
    stop_xvfb
    rmdir "$ports" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb

mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=xcb TESSAROUTE_PORT_DIR="$ports" TESSAROUTE_BROADCAST=127.255.255.255 \
    TESSAROUTE_SCREENSHOT="$out" timeout 30 build/default/src/shell/tessaroute
echo "wrote $out"
if [[ $# -eq 0 ]]; then
    QT_QPA_PLATFORM=xcb TESSAROUTE_BROADCAST=127.255.255.255 TESSAROUTE_SNAPSHOT_DIR="$root/docs" \
        timeout 60 build/default/tests/system/program_system_tests --gtest_filter='*Serial*' >/dev/null
    echo "wrote $root/docs/screenshot-status.png and $root/docs/screenshot-matrix.png"
fi
