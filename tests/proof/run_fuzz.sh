#!/usr/bin/env bash
# The settings-reader fuzz target, built with clang's libFuzzer (and its
# address and undefined-behaviour checks) into <work folder>/build.
#
#   run_fuzz.sh <work folder>            runs every input of the committed
#                                        corpus once: what the test does
#   run_fuzz.sh <work folder> <seconds>  fuzzes for that long, starting from a
#                                        copy of the corpus in <work>/corpus
#   run_fuzz.sh <work folder> build      builds the target only
#
# RAFFLE_FUZZ_SECONDS=<seconds> in the environment makes the first form fuzz
# for that long too. A long run keeps what it found in <work>/corpus; the
# README tells how to fold that into the committed corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/../fixtures/settings-corpus"
work="$1"
what="${2:-${RAFFLE_FUZZ_SECONDS:-replay}}"
command -v clang++ >/dev/null || { echo "clang++ is missing: scripts/install-deps.sh installs it for the tests" >&2; exit 1; }
# Configured once; Ninja configures again by itself when the CMake file changes.
if [ ! -f "$work/build/build.ninja" ]; then
    cmake -S "$here/fuzz" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$work/build" | tail -n 30
target="$work/build/fuzz_settings_reader"
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

case "$what" in
build)
    ;;
replay)
    # Each input once, as a file: a failing one stops the run with its report.
    inputs=("$corpus"/*)
    [ ${#inputs[@]} -gt 0 ] && [ -f "${inputs[0]}" ] || { echo "no corpus in $corpus" >&2; exit 1; }
    status=0
    "$target" -rss_limit_mb=2048 "${inputs[@]}" >"$work/replay.log" 2>&1 || status=$?
    grep -v '^Running: \|^Executed ' "$work/replay.log" || true
    [ "$status" -eq 0 ] || { echo "an input of the corpus failed (log: $work/replay.log)" >&2; exit 1; }
    echo "replayed ${#inputs[@]} inputs of $corpus"
    ;;
*[!0-9]* | '')
    echo "usage: run_fuzz.sh <work folder> [<seconds> | build]" >&2
    exit 64
    ;;
*)
    mkdir -p "$work/corpus"
    cp -n "$corpus"/* "$work/corpus/"
    cd "$work"
    "$target" -max_total_time="$what" -len_control=0 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 corpus
    ;;
esac
