#!/usr/bin/env bash
# The firmware upgrade of the largest images against the simulated matrix answering at once, over a
# pseudo-terminal and loopback TCP: measured time, protocol floor, ratio and the 115200 8N1 wire
# time. One "ROW name measured_ms floor_ms wire_ms" line per upgrade.
#   bench/firmware.sh [pty|tcp] [part1|parts23]
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET=${PRESET:-default}
export TESSAROUTE_BROADCAST=${TESSAROUTE_BROADCAST:-127.255.255.255}
if [[ ! -d build/$PRESET ]]; then cmake --preset "$PRESET" >/dev/null; fi
cmake --build "build/$PRESET" -j4 --target tessaroute_firmware_bench >/dev/null
exec "build/$PRESET/bench/tessaroute_firmware_bench" "$@"
