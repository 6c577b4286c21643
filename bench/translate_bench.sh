#!/bin/sh
# Times menu option 1 (a complete translation patch) on a working folder
# with a data.apk and a stage.apk of together about 1 GiB, stand-in outside
# programs, and a translation that replaces 20 members (scripts assembled,
# tables compiled, plain files) and patches the strings of 50 Lua members.
#
# The floor, measured in the same run: cp of both archives and the index,
# plus deflating the members that the patch stores compressed (level 9),
# plus one run of each stand-in program. Reports wall time and peak memory
# (max RSS) of option 1, the floor, their ratio, and the memory allowance:
# 64 MiB plus the largest replaced member. Everything it makes is deleted
# at the end.
#
# usage: bench/translate_bench.sh [build folder] [scratch folder]
# Needs about 4 GiB of free disk in the scratch folder.
set -eu

BUILD=$(cd "${1:-build/test}" && pwd)
WORK=${2:-$BUILD/translate-bench}
TOOL=$BUILD/tool/translation_tool
BENCH_PROG=$BUILD/bench/translate_bench
RUNS=3

rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
"$BENCH_PROG" make "$WORK"

# Seconds of wall time of a command, from /usr/bin/time's last line.
seconds() {
    /usr/bin/time -f "%e" -o "$WORK/time.txt" "$@" >/dev/null 2>&1 </dev/null
    tail -n 1 "$WORK/time.txt"
}

run_floor() {
    rm -rf "$WORK/copy"
    mkdir -p "$WORK/copy"
    sync
    c=$(seconds cp "$WORK/game_data/data.apk" "$WORK/game_data/stage.apk" "$WORK/game_data/pack.idx" "$WORK/copy/")
    d=$(seconds "$BENCH_PROG" floor "$WORK")
    p=$(cd "$WORK" && seconds sh -c 'external_programs/vita-unmake-fself.exe game_data/eboot.bin &&
        cp game_data/eboot.bin copy/eboot.bin &&
        external_programs/vita-elf-inject.exe copy/eboot.bin game_data/eboot.bin.elf &&
        rm game_data/eboot.bin.elf')
    rm -rf "$WORK/copy"
    echo "$c $d $p" | awk '{ printf "%.2f", $1 + $2 + $3 }'
}

run_tool() {
    rm -rf "$WORK/output"
    sync
    ( cd "$WORK" && printf '1\n1\n\n' | /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$TOOL" \
        >"$WORK/tool_out.txt" 2>"$WORK/tool_err.txt" ) || true
    if [ -s "$WORK/tool_err.txt" ] || ! grep -q "Translation successfully done." "$WORK/tool_out.txt"; then
        echo "option 1 failed:" >&2
        head -n 20 "$WORK/tool_err.txt" "$WORK/tool_out.txt" >&2
        exit 1
    fi
    tail -n 1 "$WORK/time.txt"
}

best_tool=""; best_floor=""; rss_tool=0
i=0
while [ $i -lt $RUNS ]; do
    f=$(run_floor)
    set -- $(run_tool); t=$1; rss_tool=$(( $2 > rss_tool ? $2 : rss_tool ))
    echo "run $((i + 1)): option 1 ${t}s, floor ${f}s"
    best_tool=$(echo "$t $best_tool" | awk '{ if ($2 == "" || $1 < $2) print $1; else print $2 }')
    best_floor=$(echo "$f $best_floor" | awk '{ if ($2 == "" || $1 < $2) print $1; else print $2 }')
    i=$((i + 1))
done

grep "lua files patched" "$WORK/tool_out.txt"
largest=$(cat "$WORK/largest.txt")
allow_kib=$(( largest / 1024 + 64 * 1024 ))
echo "best of $RUNS: option 1 ${best_tool}s, floor ${best_floor}s, ratio $(echo "$best_tool $best_floor" | awk '{ printf "%.2f", $1 / $2 }') (target <= 1.30)"
echo "peak RSS: option 1 ${rss_tool} KiB, allowance ${allow_kib} KiB"
