#!/bin/sh
# Installs what is missing, builds the program and its tests, and runs every
# test twice: in a plain build and under AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero when any test fails.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
"$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$ROOT/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/test"
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$JOBS"

cmake -S "$ROOT" -B "$ROOT/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTT_SANITIZE=ON
cmake --build "$ROOT/build/sanitize"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$ROOT/build/sanitize" --output-on-failure -j "$JOBS"
