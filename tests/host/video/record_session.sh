#!/bin/sh
# One session of the window's recording test, run inside a virtual X server (xvfb-run):
#   record_session.sh MODE PROBE TOOL OUTDIR [probe options...]
# starts the probe in a window with its frame log (frames.log), starts a recording with Alt+F12,
# stops it a second later with Alt+F12, starts a second one and ends the program with Escape
# while it records. MODE is unused (the sessions' common command line). The probe's output, its
# status and the recordings land in OUTDIR.
set -u
probe=$2 out=$4
shift 4
lib="$(dirname "$0")/../sdl/session_lib.sh"
cd "$out" || exit 1

# The leak check stays off for the windowed probe, as in the other window sessions.
KIT_SDL_FRAME_LOG="$out/frames.log" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$probe" "$@" >stdout.txt 2>stderr.txt &
pid=$!
. "$lib"

wait_for_line "probe: ready" || finish
wid=$(timeout 10 xdotool search --onlyvisible --name '^SDL PROBE' | head -n 1)
if [ -z "$wid" ]; then
    echo "no window" >>session.txt
    kill "$pid"
    finish
fi
xdotool windowfocus --sync "$wid"
sleep 0.3
xdotool key alt+F12
sleep 1
xdotool key alt+F12
sleep 0.3
xdotool key alt+F12
sleep 0.5
xdotool key Escape
finish
