#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them.
#
#   sh scripts/fuzz.sh [SECONDS] [NAME...]
#
# SECONDS is each target's running time (default 600); NAME... the targets to
# run (default: every fuzz/*_fuzz.cpp). FUZZ_JOBS=N runs N targets side by
# side (default 1). Each target starts from its seeds (written by its seed
# program and the committed corpus/NAME/) and keeps what it finds in
# build/fuzz/corpus/NAME; crashes, leaks, timeouts and out-of-memory inputs
# land in build/fuzz/artifacts/NAME/. The log of each run is
# build/fuzz/logs/NAME.log. Prints executions and findings per target, and
# exits non-zero when any target found something.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-600}
[ $# -gt 0 ] && shift
JOBS=${FUZZ_JOBS:-1}
"$ROOT/scripts/install-deps.sh" clang libclang-rt-dev

B="$ROOT/build/fuzz"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTT_FUZZ=ON -DTT_BUILD_TESTS=OFF -DTT_BUILD_BENCH=OFF >/dev/null
cmake --build "$B"

if [ $# -gt 0 ]; then
    NAMES="$*"
else
    NAMES=$(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
fi

mkdir -p "$B/logs"
run_one() {
    name=$1
    seeds="$B/fuzz/seeds/$name"
    rm -rf "$seeds" && mkdir -p "$seeds" "$B/corpus/$name" "$B/artifacts/$name"
    [ -x "$B/fuzz/${name}_seeds" ] && "$B/fuzz/${name}_seeds" "$seeds"
    extra=""
    [ -d "$ROOT/fuzz/corpus/$name" ] && extra="$ROOT/fuzz/corpus/$name"
    "$B/fuzz/${name}_fuzz" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2560 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$B/artifacts/$name/" \
        "$B/corpus/$name" "$seeds" $extra >"$B/logs/$name.log" 2>&1 || true
}

# Runs the targets, at most JOBS at a time.
running=0
for name in $NAMES; do
    [ -f "$ROOT/fuzz/${name}_fuzz.cpp" ] || { echo "no fuzz target $name" >&2; exit 2; }
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
        wait
        running=0
    fi
done
wait

found=0
printf '%-24s %14s %10s %s\n' target executions corpus findings
for name in $NAMES; do
    log="$B/logs/$name.log"
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)
    corpus=$(ls "$B/corpus/$name" | wc -l)
    findings=$(ls "$B/artifacts/$name" | wc -l)
    [ "$findings" -gt 0 ] && found=1
    printf '%-24s %14s %10s %s\n' "$name" "${execs:-?}" "$corpus" "$findings"
done
[ "$found" -eq 0 ]
