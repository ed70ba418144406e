#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the program and the
# tests need and that is not installed yet. Run as root (or with sudo at hand).
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-image-formats-plugins qt6-translations-l10n
    libsqlcipher-dev libqrencode-dev
    libminizip-dev libxlsxwriter-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-wqy-microhei
)
if [ "${RAFFLE_WITH_PACKAGING:-0}" = 1 ] || [ "${RAFFLE_WITH_TOOLS:-0}" = 1 ]; then
    # Building the Debian package: dpkg-buildflags, dpkg-shlibdeps, and
    # file, with which CPack finds the programs to look at.
    packages+=(dpkg-dev file)
fi
if [ "${RAFFLE_WITH_TOOLS:-0}" = 1 ]; then
    # Checks that only the test run needs: a clang with libFuzzer; an
    # independent writer and reader of workbooks (Debian's own python3, which
    # also runs the draw verifier in tools/); a QR decoder of its own; for the
    # package: its checker, the desktop entry checker, and the database shell
    # to look into an installed copy's database.
    packages+=(clang libclang-rt-dev python3-openpyxl python3 zbar-tools lintian desktop-file-utils sqlcipher)
    # Which window is on top and which one has the keys is up to a window
    # manager: those tests run on a virtual display (Xvfb) under openbox,
    # ask it with xprop and press keys with xdotool.
    packages+=(xvfb openbox xdotool x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root: apt-get needs it." >&2; exit 1; }
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}"
