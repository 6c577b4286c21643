#!/bin/sh
# Installs the build tools and libraries the project needs, with apt-get,
# and any further packages named as arguments (scripts/fuzz.sh adds clang).
# Safe to run again: only missing packages are installed.
set -e
PACKAGES="cmake ninja-build g++ pkg-config libtinyxml-dev zlib1g-dev libgtest-dev $*"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
