#!/bin/sh
# Installs what is missing, builds the program and runs it in a working
# folder (the first argument, or the current folder).
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORKDIR=${1:-$(pwd)}
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTT_BUILD_TESTS=OFF -DTT_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build/release"
cd "$WORKDIR"
exec "$ROOT/build/release/tool/translation_tool"
