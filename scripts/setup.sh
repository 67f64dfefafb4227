#!/bin/sh
# Installs what the build needs on Debian 12 (through sudo when not root), then configures and
# builds the project into build/ (and, with --sanitize, the sanitizer build into build-asan/).
set -eu
cd "$(dirname "$0")/.."
PACKAGES="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev xvfb xauth xdotool"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
JOBS=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
if [ "${1:-}" = "--sanitize" ]; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON -DKIT_WITH_BENCH=OFF >/dev/null
    cmake --build build-asan -j "$JOBS"
fi
