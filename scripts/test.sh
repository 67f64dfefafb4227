#!/bin/sh
# Sets up and builds both builds, then runs every test suite in the normal build and in the
# sanitizer build (where each fuzz target also runs for a few seconds, Fuzz.*). Exits non-zero
# when anything fails.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --sanitize
JOBS=$(nproc)
ctest --test-dir build --output-on-failure -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS"
