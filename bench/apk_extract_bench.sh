#!/bin/sh
# Times menu option 2 (archive extraction) on a synthetic archive of well
# over 512 MiB and compares it with the plainest zlib inflate-and-write loop
# over the same members. Reports wall time and peak memory (max RSS) of each,
# their ratio, and the memory allowance: the largest member's stored plus
# inflated size plus 64 MiB. Everything it makes is deleted at the end.
#
# usage: bench/apk_extract_bench.sh [build folder] [scratch folder]
# Needs about 3 GiB of free disk in the scratch folder.
set -eu

BUILD=$(cd "${1:-build/apk}" && pwd)
WORK=${2:-$BUILD/apk-extract-bench}
TOOL=$BUILD/tool/translation_tool
BENCH_PROG=$BUILD/bench/apk_extract_bench
RUNS=3

rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
"$BENCH_PROG" make "$WORK"

# /usr/bin/time -f "%e %M": wall seconds and max RSS in KiB, on the last line.
measure() {
    sync
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1 </dev/null || true
    tail -n 1 "$WORK/time.txt"
}

run_tool() {
    rm -rf "$WORK/extracted_data" "$WORK/extracted_stage"
    sync
    ( cd "$WORK" && printf '2\n\n' | /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$TOOL" >/dev/null 2>"$WORK/tool_err.txt" ) || true
    if [ -s "$WORK/tool_err.txt" ]; then
        echo "extraction reported errors:" >&2
        head "$WORK/tool_err.txt" >&2
        exit 1
    fi
    tail -n 1 "$WORK/time.txt"
}

run_floor() {
    rm -rf "$WORK/floor_out"
    measure "$BENCH_PROG" floor "$WORK" "$WORK/floor_out"
}

best_tool=""; best_floor=""; rss_tool=0; rss_floor=0
i=0
while [ $i -lt $RUNS ]; do
    set -- $(run_floor); f=$1; rss_floor=$(( $2 > rss_floor ? $2 : rss_floor ))
    set -- $(run_tool); t=$1; rss_tool=$(( $2 > rss_tool ? $2 : rss_tool ))
    echo "run $((i + 1)): option 2 ${t}s, zlib loop ${f}s"
    best_tool=$(echo "$t $best_tool" | awk '{ if ($2 == "" || $1 < $2) print $1; else print $2 }')
    best_floor=$(echo "$f $best_floor" | awk '{ if ($2 == "" || $1 < $2) print $1; else print $2 }')
    i=$((i + 1))
done

# Both must have written the same bytes.
if ! diff -r "$WORK/floor_out" "$WORK/extracted_data" >/dev/null; then
    echo "option 2 and the zlib loop wrote different trees" >&2
    exit 1
fi

largest=$(cat "$WORK/largest.txt")
allow_kib=$(( largest / 1024 + 64 * 1024 ))
echo "best of $RUNS: option 2 ${best_tool}s, zlib loop ${best_floor}s, ratio $(echo "$best_tool $best_floor" | awk '{ printf "%.2f", $1 / $2 }') (target <= 1.30)"
echo "peak RSS: option 2 ${rss_tool} KiB, zlib loop ${rss_floor} KiB, allowance ${allow_kib} KiB"
