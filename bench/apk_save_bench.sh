#!/bin/sh
# Times the archive writer on a synthetic archive of about 1 GiB (thousands
# of members, four sub-archives) with ten compressed members replaced by
# 1 MiB each, against the floor measured in the same run: cp of the same
# file plus deflating the ten replacements at level 9. Reports wall time
# and peak memory (max RSS) of the save, the ratio to the floor (target
# <= 1.30) and the memory allowance (64 MiB + the largest replaced member).
# Everything it makes is deleted at the end.
#
# usage: bench/apk_save_bench.sh [build folder] [scratch folder]
# Needs about 3.5 GiB of free disk in the scratch folder.
set -eu

BUILD=$(cd "${1:-build/test}" && pwd)
WORK=${2:-$BUILD/apk-save-bench}
PROG=$BUILD/bench/apk_save_bench
RUNS=3

rm -rf "$WORK"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
"$PROG" make "$WORK"

# /usr/bin/time -f "%e %M": wall seconds and max RSS in KiB.
measure() {
    sync
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" </dev/null || {
        echo "failed: $*" >&2
        cat "$WORK/err.txt" >&2
        exit 1
    }
    tail -n 1 "$WORK/time.txt"
}

min() { echo "$1 $2" | awk '{ if ($2 == "" || $1 < $2) print $1; else print $2 }'; }

best_save=""; best_floor=""; rss_save=0
i=0
while [ $i -lt $RUNS ]; do
    rm -f "$WORK/copy.apk" "$WORK/out.apk"
    set -- $(measure cp "$WORK/a.apk" "$WORK/copy.apk"); c=$1
    set -- $(measure "$PROG" deflate "$WORK"); d=$1
    f=$(echo "$c $d" | awk '{ printf "%.2f", $1 + $2 }')
    rm -f "$WORK/copy.apk"
    set -- $(measure "$PROG" save "$WORK"); s=$1; rss_save=$(( $2 > rss_save ? $2 : rss_save ))
    echo "run $((i + 1)): save ${s}s, floor ${f}s (cp ${c}s + deflate ${d}s)"
    best_save=$(min "$s" "$best_save")
    best_floor=$(min "$f" "$best_floor")
    i=$((i + 1))
done
"$PROG" check "$WORK"

allow_kib=$(( 64 * 1024 + 1024 ))
echo "best of $RUNS: save ${best_save}s, floor ${best_floor}s, ratio $(echo "$best_save $best_floor" | awk '{ printf "%.2f", $1 / $2 }') (target <= 1.30)"
echo "peak RSS of the save: ${rss_save} KiB, allowance ${allow_kib} KiB"
