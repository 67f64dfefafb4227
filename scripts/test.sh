#!/bin/sh
# Sets up and builds both builds, with warnings as errors, then runs every test suite in the
# normal build and in the sanitizer build (where each fuzz target also runs for a few seconds,
# Fuzz.*). With --web, or once scripts/setup.sh --web has set them up, it also builds the web
# page and runs its tests in headless Chromium (tests/web). Exits non-zero when anything fails.
set -eu
cd "$(dirname "$0")/.."
web=no
for arg in "$@"; do
    case "$arg" in
        --web) web=yes ;;
        *)
            echo "usage: scripts/test.sh [--web]" >&2
            exit 2
            ;;
    esac
done
[ -f build-web/web-tests-set-up ] && web=yes
if [ "$web" = yes ]; then
    scripts/setup.sh --sanitize --web --werror
else
    scripts/setup.sh --sanitize --werror
fi
# As many tests at a time as the cores this run may use (nproc honours taskset and the CPU
# affinity CI gives it). The window tests take one virtual X server at a time and the tests of
# the window's pace run alone (tests/host/sdl/CMakeLists.txt); the browser tests run one at a
# time after both builds' suites.
# A test that hangs (a window session whose display never answers) fails after 15 minutes
# instead of holding the whole run; the slowest test takes well under a minute.
JOBS=$(nproc)
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 900
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900
if [ "$web" = yes ]; then
    if node --help | grep -q -- --test-concurrency; then
        node --test --test-concurrency=1 tests/web/
    else
        node --test tests/web/
    fi
fi
