#!/bin/sh
# Sets up and builds (scripts/setup.sh), then makes the .deb of the installation with CPack,
# build/packages/zephyria_<version>_<architecture>.deb, and checks it with lintian. Install it
# with `sudo apt install ./build/packages/zephyria_*.deb`; remove it with
# `sudo apt remove zephyria`.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
rm -f build/packages/*.deb
cpack --config build/CPackConfig.cmake
for deb in build/packages/*.deb; do
    lintian --fail-on error,warning "$deb"
    echo "package: $deb"
done
