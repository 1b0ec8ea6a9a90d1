#!/usr/bin/env bash
# Builds the libFuzzer targets with clang. "replay" runs each over its seed corpus once (CI);
# "run [SECONDS]" fuzzes each for a while, adding what it finds to a scratch corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_targets -j4
mode=${1:-replay}
for target in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=tests/fuzz/corpus/${name#fuzz_}
    if [ "$mode" = replay ]; then
        "$target" -runs=0 "$corpus"
    else
        scratch=build/fuzz/corpus/${name#fuzz_}
        mkdir -p "$scratch"
        "$target" -max_total_time="${2:-60}" "$scratch" "$corpus"
    fi
done
