#!/usr/bin/env bash
# Builds the Debian package (build/default/package/tessaroute_VERSION_ARCH.deb), unpacks it into a
# scratch root and checks it there: the files in their places, the dependencies, the validators on
# the desktop entry and the AppStream data, a man page for every program, the copyright file and
# changelog, lintian, and that the installed programs start and tell their version without a
# display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
(cd build/default && cpack -G DEB -B package >/dev/null)

id=org.tessaroute.Tessaroute
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
deb=$(ls build/default/package/tessaroute_"${version}"_*.deb)
echo "Package: $deb"

root=$(mktemp -d "${TMPDIR:-/tmp}/tessaroute-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expected=(
    usr/bin/tessaroute
    usr/bin/tessaroute-cli
    usr/bin/tessaroute-sim
    usr/bin/tessaroute-server
    usr/share/doc/tessaroute/copyright
    usr/share/doc/tessaroute/changelog.gz
    usr/lib/systemd/system/tessaroute-server.service
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
)
for size in 16 22 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for file in "${expected[@]}"; do [ -s "$root/$file" ] || fail "missing /$file"; done
for size in 16 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size x $size PNG"
done

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
description=$(dpkg-deb -f "$deb" Description)
for program in tessaroute-cli tessaroute-server tessaroute-sim; do
    grep -q "$program" <<<"$description" || fail "the package description does not name $program"
done

# Every program has its man page, and the README's install section names it.
installing=$(sed -n '/^## Installing/,/^## [^I]/p' README.md)
for binary in "$root"/usr/bin/*; do
    program=$(basename "$binary")
    page="$root/usr/share/man/man1/$program.1.gz"
    if [ -s "$page" ]; then
        zgrep -q "^\.TH" "$page" || fail "$page is not a gzipped man page"
    else
        fail "missing /usr/share/man/man1/$program.1.gz"
    fi
    grep -q "\`$program\`" <<<"$installing" || fail "the README's install section does not name $program"
done

grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$root/usr/share/doc/tessaroute/copyright" || fail "the copyright file is not in the machine-readable format"
[ "$(zcat "$root/usr/share/doc/tessaroute/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = "$version" ] ||
    fail "the changelog's last entry is not version $version"

# Warnings are shown; errors fail.
lintian --fail-on error "$deb" || fail "lintian found errors"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6serialport6 libqt6svg6 libqt6httpserver6 libqt6websockets6 fonts-wqy-microhei; do
    grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream data does not name release $version"

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

# No display at all: --version must not need one.
unset DISPLAY WAYLAND_DISPLAY
said=$(env -u QT_QPA_PLATFORM "$root/usr/bin/tessaroute" --version) || fail "tessaroute --version failed"
[ "$said" = "8x8 Tessaroute $version" ] || fail "tessaroute --version said '$said'"
for program in tessaroute-cli tessaroute-server; do
    said=$("$root/usr/bin/$program" --version) || fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version said '$said'"
done
"$root/usr/bin/tessaroute-sim" --help >/dev/null || fail "tessaroute-sim --help failed"
"$root/usr/bin/tessaroute-cli" --help >/dev/null || fail "tessaroute-cli --help failed"
"$root/usr/bin/tessaroute-server" --help >/dev/null || fail "tessaroute-server --help failed"

# The window starts and keeps running until it is ended; it opens nothing by itself.
ports=$(mktemp -d "$root/ports.XXXXXX")
status=0
QT_QPA_PLATFORM=offscreen TESSAROUTE_PORT_DIR="$ports" TESSAROUTE_BROADCAST=127.255.255.255 \
    XDG_CONFIG_HOME="$root/config" timeout 3 "$root/usr/bin/tessaroute" 2>"$root/stderr" || status=$?
[ "$status" -eq 124 ] || { cat "$root/stderr" >&2; fail "tessaroute ended by itself with status $status"; }

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "Package checks passed: $deb"
