#!/usr/bin/env bash
# Builds the screenshot tool and runs it on a private virtual X display: the program as its start-up
# builds it, driven against the in-process simulated matrix. It writes screenshot-main.png,
# screenshot-status.png, screenshot-matrix.png and screenshot-edid.png into docs/ (or the folder
# given as the argument).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs}"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default --target tessaroute_screenshot

command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

# A display number nobody uses.
display=""
for n in $(seq 99 140); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free X display" >&2; exit 1; }

xvfb_pid=""
cleanup() {
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X${display#:} ]] && break
    sleep 0.1
done

mkdir -p "$out"
DISPLAY="$display" QT_QPA_PLATFORM=xcb TESSAROUTE_BROADCAST=127.255.255.255 \
    timeout 60 build/default/tests/screenshot/tessaroute_screenshot "$out"
