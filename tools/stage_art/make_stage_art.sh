#!/usr/bin/env bash
# Redraws the stage's built-in pictures into resources/stage/ and the
# program's icon into resources/icons/hicolor/ (the sizes the package
# installs for the desktop menu). Needs g++ and
# the Qt 6 development files; the pictures are committed, so only a change
# of the drawing needs this.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -fPIC "$here/make_stage_art.cpp" -o "$work/make_stage_art" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_stage_art" "$root/resources/stage" "$root/resources/icons/hicolor"
ls -l "$root/resources/stage"
find "$root/resources/icons" -name '*.png' | sort
