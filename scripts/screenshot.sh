#!/usr/bin/env bash
# Builds the screenshot tool and runs it on a private virtual X display: the program as its start-up
# builds it, driven against the in-process simulated matrix. It writes screenshot-main.png,
# screenshot-status.png, screenshot-matrix.png, screenshot-edid.png and screenshot-firmware.png into
# docs/ (or the folder given as the argument), then screenshot-main-2x.png: the main window again
# at a scale of 2.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs}"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default --target tessaroute_screenshot

source "$root/scripts/xvfb.sh"
scale2="$(mktemp -d)"
trap 'stop_xvfb; rm -rf "$scale2"' EXIT
# Large enough for the window at a scale of 2 as well.
XVFB_SCREEN=2640x1600x24 start_xvfb

mkdir -p "$out"
QT_QPA_PLATFORM=xcb TESSAROUTE_BROADCAST=127.255.255.255 \
    timeout 60 build/default/tests/screenshot/tessaroute_screenshot "$out"

# The 2x picture for the README: the same tool at a scale of 2; only its first picture is kept.
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 TESSAROUTE_BROADCAST=127.255.255.255 \
    timeout 60 build/default/tests/screenshot/tessaroute_screenshot "$scale2" >/dev/null
mv "$scale2/screenshot-main.png" "$out/screenshot-main-2x.png"
echo "wrote $out/screenshot-main-2x.png"
