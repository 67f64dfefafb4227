#!/bin/sh
# Installs what the build and every test need on Debian 12 (apt-get, through sudo when not
# root), then configures and builds the project into build/ (and, with --sanitize, the
# AddressSanitizer + UndefinedBehaviorSanitizer build into build-asan/, made with clang).
set -eu
cd "$(dirname "$0")/.."

# Compiler and build tools, with clang-format for the format test; clang and its runtime
# libraries (libFuzzer, the sanitizers) for the sanitizer build and the fuzz targets;
# GoogleTest and Google Benchmark; libpng for screenshots, libsndfile for the sound file;
# FFmpeg's libraries for the videos (libavcodec, with Debian's libx264 and FFmpeg's own AAC and
# FLAC encoders, libavformat, libswscale, libswresample, libavutil); SDL2 for the window host,
# with SoundTouch to stretch its sound at the window's speeds; Xvfb, xauth and xdotool for the
# window host's tests on a machine without a display, with Mesa for its OpenGL renderer;
# dpkg-dev (dpkg-shlibdeps) for the .deb, and lintian, desktop-file-utils and man-db for the
# installation's tests.
PACKAGES="build-essential cmake pkg-config clang-format clang libclang-rt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpng-dev zlib1g-dev libsndfile1-dev libsdl2-dev libsoundtouch-dev
    libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
    xvfb xauth xdotool libgl1-mesa-dri
    dpkg-dev lintian desktop-file-utils man-db"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "setup: these packages are missing and sudo is not available; as root run:" >&2
            echo "    apt-get update && apt-get install -y$missing" >&2
            exit 1
        fi
        SUDO="sudo"
    fi
    $SUDO apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

JOBS=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
if [ "${1:-}" = "--sanitize" ]; then
    # clang makes the fuzz targets libFuzzer programs; without it they only replay their seeds.
    COMPILER=""
    if command -v clang++ >/dev/null 2>&1; then COMPILER="-DCMAKE_CXX_COMPILER=clang++"; fi
    cmake -S . -B build-asan $COMPILER -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON \
        -DKIT_WITH_BENCH=OFF >/dev/null
    cmake --build build-asan -j "$JOBS"
fi
