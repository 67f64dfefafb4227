#!/bin/sh
# One session of the window's recording test, run inside a virtual X server (xvfb-run):
#   record_session.sh MODE PROBE TOOL OUTDIR [probe options...]
# starts the probe in a window with its frame log (frames.log), starts a recording with Alt+F12,
# stops it with Alt+F12 once the machine has finished 40 frames more, starts a second one and
# ends the program with Escape while it records, 30 frames later. MODE is unused (the sessions' common command line). The probe's output, its
# status and the recordings land in OUTDIR.
set -u
probe=$2 out=$4
shift 4
lib="$(dirname "$0")/../sdl/session_lib.sh"
cd "$out" || exit 1

. "$lib"
start_in_window "$probe" "$@"

wait_for_line "probe: ready" || finish
find_window_named '^SDL PROBE'
xdotool windowfocus --sync "$wid"
sleep 0.3
# Records for a number of the machine's frames, however long they take on the wall clock.
record() {
    frames=$(log_count frame)
    xdotool key alt+F12
    wait_for_error "recording probe-00$1" || finish
    wait_for_log frame $((frames + $2)) || finish
}
record 1 40
xdotool key alt+F12
wait_for_error "recorded probe-001" || finish
record 2 30
xdotool key Escape
finish
