#!/usr/bin/env bash
# Builds Tessaroute and starts it against a simulated matrix: the simulator offers a serial link as
# COM3 (a pseudo-terminal in a private port directory), TCP on 127.0.0.10:8000 and discovery answers
# on the loopback network, so "Search" finds it and both link modes work. The program runs on
# settings of its own, fresh each time, so the demo starts as the README shows and the settings of
# an installed program are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tessaroute tessaroute-sim

bin=build/default
demo=$bin/demo
rm -rf "$demo/config"
mkdir -p "$demo/config"
export XDG_CONFIG_HOME="$PWD/$demo/config"
"$bin/sim/tessaroute-sim" --write-firmware "$demo/demo.fw"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaroute-demo.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/ports"
export TESSAROUTE_PORT_DIR="$work/ports"
# Discovery stays on the loopback network.
export TESSAROUTE_BROADCAST=127.255.255.255

"$bin/sim/tessaroute-sim" --serial "$work/ports/COM3" --tcp 127.0.0.10:8000 --udp --ip 127.0.0.10 \
    --inputs 1,2,3,5 --outputs 1,2,4,8 --routes 1,2,3,4,5,6,7,8 --log "$work/sim.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/ports/COM3" ] && break; sleep 0.1; done

# Qt's start-up note about a missing XDG_RUNTIME_DIR and its complaint when the X connection goes at
# exit say nothing to the person running the demo.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
quiet() { grep -v -e 'XDG_RUNTIME_DIR' -e 'X11 connection broke' -e 'QStandardPaths' >&2 || true; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=""
    for n in $(seq 90 189); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free X display for the virtual screen" >&2; exit 1; }
    # A session of its own: Ctrl-C ends the program first, and the screen only after it.
    setsid Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export DISPLAY=$display
    cat <<EOF
No display was found, so Tessaroute runs on a virtual display ($DISPLAY) that nobody can see.
To look at it while it runs, from another terminal:
    DISPLAY=$DISPLAY import -window root tessaroute.png    a picture of the screen (ImageMagick)
    DISPLAY=$DISPLAY xdotool mousemove X Y click 1         a click at X,Y
For pictures of every page against the simulator, run scripts/screenshot.sh.
Press Ctrl-C here to stop.
EOF
fi

echo "Simulated matrix: COM3 (serial) and 127.0.0.10 port 8000 (TCP; \"Search\" finds it). Log: $work/sim.log"
echo "A firmware file to try \"Upgrade\" with: $demo/demo.fw"
"$bin/src/shell/tessaroute" 2> >(quiet)
