#!/bin/sh
# Sets up and builds (scripts/setup.sh), then runs one program with the given host options and
# arguments: scripts/run.sh tapestry [host options] [--] [arguments]. The program runs in the
# directory run.sh was called from, so a file named relative to it (scripts/run.sh skimmer
# notes.txt) is the one found.
set -eu
caller_dir=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ $# -lt 1 ]; then
    echo "usage: scripts/run.sh PROGRAM [host options] [--] [program arguments]" >&2
    echo "programs: tapestry skimmer figures opaline colossus" >&2
    exit 2
fi
program="$1"
shift
scripts/setup.sh
if [ ! -x "build/bin/$program" ]; then
    echo "run: no program named '$program' in build/bin" >&2
    ls build/bin >&2
    exit 2
fi
cd "$caller_dir"
exec "$root/build/bin/$program" "$@"
