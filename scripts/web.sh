#!/bin/sh
# The page: installs Emscripten (scripts/setup.sh --page), builds the five programs' page into
# build-web/page, and serves it on this machine: scripts/web.sh [PORT] (default 8000), then open
# http://localhost:PORT/ in a browser. Ctrl+C stops the server (scripts/serve_page.py, which
# answers only to this machine's own names, with the headers that let the page share memory with
# its machine's worker).
set -eu
cd "$(dirname "$0")/.."
port="${1:-8000}"
scripts/setup.sh --page
exec python3 scripts/serve_page.py --port "$port" build-web/page
