#!/bin/sh
# One session of the window tests, run inside a virtual X server (xvfb-run):
#   window_session.sh MODE PROBE TOOL OUTDIR [probe options...]
# starts the probe program in a window, waits for its picture, captures the window through the X
# server and then, by MODE, types keys and ends it with Escape ("keys") or closes the window as a
# window manager would ("close"). Everything lands in OUTDIR: stdout.txt, stderr.txt, status,
# window.png, geometry.txt (and, for "keys", window_wide.png and geometry_wide.txt after the
# window was resized to 16:10).
set -u
mode=$1 probe=$2 tool=$3 out=$4
shift 4
lib="$(dirname "$0")/session_lib.sh"
cd "$out" || exit 1

# In the sanitizer build, the leak check stays off for the windowed probe: D-Bus, Mesa and the
# X libraries keep allocations past the end of the process, some in libraries already unloaded.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$probe" "$@" >stdout.txt 2>stderr.txt &
pid=$!
. "$lib"

wait_for_line "probe: ready" || finish
wid=$(timeout 10 xdotool search --onlyvisible --name '^SDL PROBE$' | head -n 1)
if [ -z "$wid" ]; then
    echo "no window" >>session.txt
    kill "$pid"
    finish
fi
sleep 0.4
xdotool getwindowgeometry "$wid" >geometry.txt
"$tool" capture "$wid" window.png

case $mode in
keys)
    xdotool windowfocus --sync "$wid"
    # Right Ctrl and right Alt go by their key numbers (105, 108 in the server's evdev map): by
    # name, xdotool would press the left one too.
    xdotool key --delay 40 a Up 105 108 Delete Home Prior Print Pause ctrl+Pause F1 F12 alt+Return
    xdotool windowmove --sync "$wid" 0 0
    xdotool windowsize --sync "$wid" 2048 1280
    sleep 0.4
    xdotool getwindowgeometry "$wid" >geometry_wide.txt
    "$tool" capture "$wid" window_wide.png
    xdotool keydown b
    sleep 1
    xdotool keyup b
    sleep 0.2
    xdotool key Escape
    ;;
close)
    "$tool" close "$wid"
    ;;
esac
finish
