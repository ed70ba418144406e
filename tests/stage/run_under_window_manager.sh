#!/bin/sh
# Runs a test program on a display of its own (Xvfb) under a real window
# manager (openbox): which window is on top and which one has the keys is
# the window manager's decision, and the offscreen platform has none.
# Exits 77 (skipped) when a tool is missing, unless RAFFLE_REQUIRE_TOOLS=1.
set -u
program="$1"
shift

for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        if [ "${RAFFLE_REQUIRE_TOOLS:-0}" = 1 ]; then
            echo "FAIL: $tool is not installed (Debian packages xvfb, openbox, xdotool, x11-utils;" \
                 "RAFFLE_REQUIRE_TOOLS=1: every tool must be there)"
            exit 1
        fi
        echo "SKIP: $tool is not installed (Debian packages xvfb, openbox, xdotool, x11-utils)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=""
wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display number itself and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "FAIL: openbox did not start"; cat "$work/openbox.log"; exit 1
    fi
    sleep 0.1
done

QT_QPA_PLATFORM=xcb "$program" "$@"
