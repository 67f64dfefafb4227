#!/bin/sh
# The page: installs Emscripten (scripts/setup.sh --page), builds the five programs' page into
# build-web/page, and serves it on this machine: scripts/web.sh [PORT] (default 8000), then open
# http://localhost:PORT/ in a browser. Ctrl+C stops the server.
set -eu
cd "$(dirname "$0")/.."
port="${1:-8000}"
scripts/setup.sh --page
echo "web: the page is at http://localhost:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
