#!/usr/bin/env bash
# Builds the settings-reader fuzz target with clang and runs it for a bounded
# time on a copy of the seed corpus. Usage: run_fuzz.sh <work folder> <seconds>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
seconds="${2:-60}"
command -v clang++ >/dev/null || { echo "clang++ is missing: scripts/install-deps.sh installs it for the tests" >&2; exit 1; }
cmake -S "$here/fuzz" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" | tail -n 30
rm -rf "$work/corpus" && mkdir -p "$work/corpus"
cp "$here/../fixtures/settings-corpus/"* "$work/corpus/"
cd "$work"
ASAN_OPTIONS=detect_leaks=0 ./build/fuzz_settings_reader -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 corpus
