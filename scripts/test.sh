#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest
# on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
RAFFLE_WITH_TOOLS=1 bash scripts/install-deps.sh
bash scripts/build.sh
# The package test (root only) packs a release build of its own: it is built
# here with the other builds, so that the test itself packs, checks and
# installs, and the suite's time is the time of the tests.
if [ "$(id -u)" -eq 0 ]; then
    RAFFLE_PACKAGE_BUILD="$PWD/build/package-test/build" bash scripts/package.sh build/package-test/prebuilt >/dev/null \
        || echo "The package could not be built here; the package test will build it again and say why." >&2
fi
export QT_QPA_PLATFORM=offscreen
# The tools the tests use were installed above: a test that finds one
# missing fails here instead of skipping.
export RAFFLE_REQUIRE_TOOLS=1
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
