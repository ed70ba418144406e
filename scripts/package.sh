#!/usr/bin/env bash
# Builds the Debian package chenchuan-raffle_<version>_<arch>.deb: installs
# what is missing, makes a release build of the program alone (no tests, no
# benchmarks) in build-package/ with Debian's hardening flags, and packs it
# with CPack (stripped, dependencies from the linked libraries). The package
# is written to the repository's top folder, or to the folder given as the
# first argument. Install it with: apt-get install ./chenchuan-raffle_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$(mkdir -p "${1:-$root}" && cd "${1:-$root}" && pwd)"
build="${RAFFLE_PACKAGE_BUILD:-$root/build-package}"

RAFFLE_WITH_PACKAGING=1 bash scripts/install-deps.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DRAFFLE_BUILD_TESTS=OFF -DRAFFLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
deb="$(find "$build/cpack" -maxdepth 1 -name 'chenchuan-raffle_*.deb' -print -quit)"
[ -n "$deb" ] || { echo "CPack made no package" >&2; exit 1; }
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
