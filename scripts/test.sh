#!/bin/sh
# Sets up, builds both builds, and runs every test suite in the normal and the sanitizer build.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --sanitize
JOBS=$(nproc)
ctest --test-dir build --output-on-failure -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS"
