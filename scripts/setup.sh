#!/bin/sh
# Installs what the build and every test need on Debian 12 (apt-get, through sudo when not
# root), then configures and builds the project into build/ (and, with --sanitize, the
# AddressSanitizer + UndefinedBehaviorSanitizer build into build-asan/, made with clang).
#
# --web also sets up the web page and its browser tests: Emscripten, Chromium and the tests'
# npm packages, and the page built into build-web/page (scripts/test.sh then runs the browser
# tests). --page alone installs Emscripten and builds the page, nothing else (scripts/web.sh).
# --deb alone installs what the build needs and builds the package's build into build-deb/, with
# Debian's build flags, nothing else (scripts/package.sh).
# --program NAME builds only that program and its data files into build/ (scripts/run.sh).
#
# --werror makes warnings errors in the builds it configures (the developers' and CI's builds:
# scripts/test.sh gives it); a build configured so keeps it until configured with
# -DKIT_WERROR=OFF. Without it the warnings are shown and the build goes on.
set -eu
cd "$(dirname "$0")/.."

sanitize=no
web=no
page_only=no
deb_only=no
werror=""
program=""
usage() {
    echo "usage: scripts/setup.sh [--sanitize] [--web] [--page] [--deb] [--werror] [--program NAME]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize=yes ;;
        --web) web=yes ;;
        --page) page_only=yes ;;
        --deb) deb_only=yes ;;
        --werror) werror="-DKIT_WERROR=ON" ;;
        --program)
            [ $# -ge 2 ] || usage
            program="$2"
            shift
            ;;
        *) usage ;;
    esac
    shift
done

# Compiler and build tools, with clang-format for the format test; clang and its runtime
# libraries (libFuzzer, the sanitizers) for the sanitizer build and the fuzz targets;
# GoogleTest and Google Benchmark; libpng for screenshots, libsndfile for the sound file;
# FFmpeg's libraries for the videos (libavcodec, with Debian's libx264 and FFmpeg's own AAC and
# FLAC encoders, libavformat, libswscale, libswresample, libavutil); SDL2 for the window host,
# with SoundTouch to stretch its sound at the window's speeds and Dear ImGui for its inspector;
# Xvfb, xauth and xdotool for the window host's tests on a machine without a display, with Mesa
# for its OpenGL renderer;
# dpkg-dev (dpkg-shlibdeps) for the .deb, and lintian, desktop-file-utils and man-db for the
# installation's tests.
PACKAGES="build-essential cmake pkg-config clang-format clang libclang-rt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpng-dev zlib1g-dev libsndfile1-dev libsdl2-dev libsoundtouch-dev libimgui-dev
    libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
    xvfb xauth xdotool libgl1-mesa-dri
    dpkg-dev lintian desktop-file-utils man-db"
# The page: Debian's Emscripten (clang 14) and CMake. Its browser tests: Debian's Chromium,
# driven from Node.js (and npm) by playwright-core.
PAGE_PACKAGES="emscripten cmake make"
WEB_TEST_PACKAGES="chromium"

install() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    # Node.js and npm may come from elsewhere than Debian's packages; any will do.
    if [ "$web" = yes ] && ! command -v npm >/dev/null 2>&1; then missing="$missing nodejs npm"; fi
    [ -n "$missing" ] || return 0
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
}

JOBS=$(nproc)

# The page, with Debian's Emscripten (the preset "web" of CMakePresets.json takes its toolchain
# from EMSCRIPTEN_ROOT): its node tools find their modules in Debian's folder, and the data tools,
# built to WebAssembly too, run under the same node.
build_page() {
    NODE_PATH=/usr/share/nodejs
    EMSCRIPTEN_ROOT="$(em-config EMSCRIPTEN_ROOT)"
    export NODE_PATH EMSCRIPTEN_ROOT
    cmake --preset web -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" $werror >/dev/null
    cmake --build build-web -j "$JOBS"
}

# The .deb's build, as a Debian package is built: the compiler and linker flags that
# dpkg-buildflags gives (-O2 -g, -D_FORTIFY_SOURCE=2, -fstack-protector-strong, -Wformat
# -Werror=format-security, -Wl,-z,relro, the file prefix map, and whatever the packager's
# DEB_BUILD_MAINT_OPTIONS add) and no build type's own flags on top of them; NDEBUG, as in the
# build the tests check. The linker's flags go to the executables and to the hosts' modules
# alike. Benchmarks are not built for it.
build_deb() {
    cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -DNDEBUG"
    ldflags="$(dpkg-buildflags --get LDFLAGS)"
    cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DKIT_WITH_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
    cmake --build build-deb -j "$JOBS"
}

if [ "$page_only" = yes ]; then
    install $PAGE_PACKAGES
    build_page
    exit 0
fi
if [ "$deb_only" = yes ]; then
    install $PACKAGES
    build_deb
    exit 0
fi

if [ "$web" = yes ]; then
    install $PACKAGES $PAGE_PACKAGES $WEB_TEST_PACKAGES
else
    install $PACKAGES
fi
# The builds are the presets of CMakePresets.json: "normal" in build/, "sanitizer" in build-asan/.
cmake --preset normal $werror >/dev/null
if [ -n "$program" ]; then
    # The program's target brings its data files (kit_add_program's DATA) and nothing else.
    cmake --build build -j "$JOBS" --target "$program"
    exit 0
fi
cmake --build build -j "$JOBS"
if [ "$sanitize" = yes ]; then
    # clang (the preset's compiler) makes the fuzz targets libFuzzer programs; without it the
    # system's compiler builds them, and they only replay their seeds.
    COMPILER=""
    if ! command -v clang++ >/dev/null 2>&1; then COMPILER="-DCMAKE_CXX_COMPILER=c++"; fi
    cmake --preset sanitizer $COMPILER $werror >/dev/null
    cmake --build build-asan -j "$JOBS"
fi
if [ "$web" = yes ]; then
    # The browser tests' packages, as the lock file pins them (no browser is downloaded: the
    # tests drive Debian's Chromium).
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    build_page
    # The mark that the browser tests are set up: scripts/test.sh runs them from now on.
    touch build-web/web-tests-set-up
fi
