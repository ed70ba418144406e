#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest
# on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
RAFFLE_WITH_TOOLS=1 bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# The tools the tests use were installed above: a test that finds one
# missing fails here instead of skipping.
export RAFFLE_REQUIRE_TOOLS=1
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
