#!/usr/bin/env bash
# Builds once with clang (its warnings are errors here) and runs the .clang-tidy profile on every
# source of src/ and sim/, from that build's compile_commands.json. Exit status 0: both clean.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${JOBS:-4}
if [ ! -f build/clang/build.ninja ]; then
    CXX=clang++ cmake -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSAROUTE_BENCH=OFF \
        -DCMAKE_CXX_FLAGS=-Werror >/dev/null
fi
cmake --build build/clang -j "$jobs"
# Only our own sources; the generated moc files are Qt's. The profile makes every finding an error,
# so run-clang-tidy's exit status says whether src/ and sim/ are clean.
status=0
run-clang-tidy -quiet -p build/clang -j "$jobs" "$PWD/(src|sim)/.*\.cpp$" >build/clang/tidy.log 2>&1 || status=$?
grep -v -e 'warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter=' \
    -e '^clang-tidy-14 ' -e '^Running clang-tidy' build/clang/tidy.log || true
[ "$status" -eq 0 ] && echo "scripts/tidy.sh: clang build and clang-tidy clean on src/ and sim/"
exit "$status"
