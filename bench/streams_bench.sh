#!/bin/sh
# Builds and runs the stream and digest benchmark against a build folder's
# common library: sh bench/streams_bench.sh [build_folder] [MiB]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
MIB=${2:-256}
if [ ! -f "$BUILD/common/libcommon.a" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTT_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target common >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
c++ -std=c++17 -O2 -Wall -Wextra -I"$ROOT/common" "$ROOT/bench/streams_bench.cpp" \
    "$BUILD/common/libcommon.a" $(pkg-config --libs tinyxml) -lz -o "$WORK/streams_bench"
"$WORK/streams_bench" "$WORK" "$MIB"
