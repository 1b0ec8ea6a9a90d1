#!/usr/bin/env bash
# Builds everything and runs every test. PRESET=sanitize runs the same suite under ASan and UBSan;
# JOBS=4 caps the build and the test run at four jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
preset=${PRESET:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" ${JOBS:+-j "$JOBS"}
export QT_QPA_PLATFORM=offscreen
# Every test keeps its UDP traffic on the loopback network.
export TESSAROUTE_BROADCAST=127.255.255.255
ctest --preset "$preset" -j "${JOBS:-$(nproc)}"
