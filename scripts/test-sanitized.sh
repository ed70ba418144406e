#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/, and
# runs the suite there through CTest on Qt's offscreen platform. A sanitizer
# report from a test or from a program it starts fails that test. Extra
# arguments go to CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
RAFFLE_WITH_TOOLS=1 bash scripts/install-deps.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAFFLE_SANITIZE=ON \
    -DRAFFLE_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# As in scripts/test.sh: a test may not skip for want of a tool installed above.
export RAFFLE_REQUIRE_TOOLS=1
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" "$@"
