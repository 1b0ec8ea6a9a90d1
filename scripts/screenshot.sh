#!/usr/bin/env bash
# Builds the screenshot tool and runs it on a private virtual X display: the program as its start-up
# builds it, driven against the in-process simulated matrix. It writes screenshot-main.png,
# screenshot-status.png, screenshot-matrix.png, screenshot-edid.png and screenshot-firmware.png into
# docs/ (or the folder given as the argument).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs}"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default --target tessaroute_screenshot

source "$root/scripts/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb

mkdir -p "$out"
QT_QPA_PLATFORM=xcb TESSAROUTE_BROADCAST=127.255.255.255 \
    timeout 60 build/default/tests/screenshot/tessaroute_screenshot "$out"
