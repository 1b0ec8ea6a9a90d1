#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when they are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libgl-dev
    qt6-httpserver-dev qt6-websockets-dev  # tessaroute-server
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev clang-tidy
    socat xvfb xauth
    chromium chromium-driver python3-selenium  # the web panel's test in a real browser
    edid-decode  # the EDID decoder test's reference
    help2man  # the man pages, made from the programs' --help
    file desktop-file-utils appstream lintian  # scripts/package.sh: the .deb's dependencies and its checks
    fonts-wqy-microhei  # the Chinese captions; the package depends on it too
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
