#!/usr/bin/env bash
# Runs one test of a sanitizer build (cmake -DRAFFLE_SANITIZE=ON). The test
# and every program it starts (they inherit the options) write their
# sanitizer reports into a folder of this test's own instead of onto their
# standard error, where a test that reads a child's output would take them
# for the child's; any report there fails the test, whatever the test itself
# concluded, and is printed.
#
#   run_sanitized.sh <report folder> <suppressions file> <command> [arguments...]
set -u
reports="$1"
suppressions="$2"
shift 2
rm -rf "$reports"
mkdir -p "$reports"
# Children may run as another user (the read-only folder tests do).
chmod 1777 "$reports"

# Options given from outside come first; the report folder is always this.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1:detect_leaks=1:log_path=$reports/asan"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$suppressions:print_suppressions=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"

"$@"
status=$?

shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
    for report in "${found[@]}"; do
        echo "==== sanitizer report $(basename "$report")"
        cat "$report"
    done
    echo "FAILED: ${#found[@]} sanitizer report(s) from this test or a program it started (kept in $reports)"
    exit 1
fi
exit "$status"
