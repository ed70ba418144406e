#!/usr/bin/env bash
# The sanitizer build's runner (run_sanitized.sh) must fail a test whose
# program, or a program it starts, commits a fault the sanitizers know, even
# when the test itself ends with 0, and must print the report; a clean run
# passes. sanitizer_probe commits each fault on request.
#
#   test_sanitized_runner.sh <run_sanitized.sh> <suppressions> <sanitizer_probe> <scratch folder>
set -u
runner="$1"
suppressions="$2"
probe="$3"
scratch="$4"
failures=0

# fault, where, what the runner must print ("" for a clean run)
cases=(
    "none           self   "
    "none           child  "
    "overflow       self   heap-buffer-overflow"
    "overflow       child  heap-buffer-overflow"
    "use-after-free self   heap-use-after-free"
    "use-after-free child  heap-use-after-free"
    "leak           self   detected memory leaks"
    "leak           child  detected memory leaks"
    "signed-overflow self  signed integer overflow"
    "signed-overflow child signed integer overflow"
)
for row in "${cases[@]}"; do
    read -r fault where expected <<<"$row"
    args=("$fault")
    [ "$where" = child ] && args+=(child)
    output="$(bash "$runner" "$scratch/$fault-$where" "$suppressions" "$probe" "${args[@]}" 2>&1)"
    status=$?
    if [ -z "$expected" ]; then
        if [ "$status" -ne 0 ] || [ -n "$(ls -A "$scratch/$fault-$where")" ]; then
            echo "FAIL: $fault in $where: a clean run ended with $status"
            echo "$output"
            failures=$((failures + 1))
        fi
    elif [ "$status" -eq 0 ] || ! grep -qF "$expected" <<<"$output" \
        || ! grep -qF "FAILED: " <<<"$output"; then
        echo "FAIL: $fault in $where: the runner ended with $status, and must fail naming \"$expected\""
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok: $fault in $where fails the test ($expected)"
    fi
done
[ "$failures" -eq 0 ]
