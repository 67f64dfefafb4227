#!/bin/sh
# One session of the inspector's and the key recording's window tests, run inside a virtual X
# server (xvfb-run), with a real program (TAPESTRY) in the window:
#   inspect_session.sh MODE PROGRAM TOOL OUTDIR [program options...]
# starts the program in a window with its frame log (frames.log), then by MODE:
#   plain       waits for the run's end (the options' keys end it)
#   inspector   (with --paused) opens the inspector with Alt+I on the paused first frame, steps
#               one frame with Alt+. (window.png: the window then, the panel showing that
#               frame), closes the inspector and opens it again, resumes with Alt+P and, while
#               the program runs to its end, picks each of the inspector's tabs with the mouse;
#               in a build without the inspector, resumes at once after its answer
#   recordkeys  starts a key recording with Alt+R, types Space, Down, Up, x and P with waits of
#               the machine's frames between them, and ends the program with Escape
# Everything lands in OUTDIR: stdout.txt, stderr.txt, status, frames.log, window.png, and the
# program's own files (its key recording).
set -u
mode=$1 program=$2 tool=$3 out=$4
shift 4
lib="$(dirname "$0")/session_lib.sh"
cd "$out" || exit 1

. "$lib"
start_in_window "$program" "$@"

if [ "$mode" = inspector ]; then
    wait_for_log "controls paused" 1 || finish
else
    wait_for_log frame 30 || finish
fi
find_window_named '^TAPESTRY'
xdotool windowfocus --sync "$wid"
sleep 0.3

# Waits for the machine to finish N more frames.
frames_on() {
    wait_for_log frame $(($(log_count frame) + $1))
}

# A click of the inspector's tab at x, y of the window: the pointer moves there first and stays
# while the window draws it (the panel takes the pointer from the window's events). The program
# may end meanwhile: its run is the same whichever tab was picked.
pick() {
    xdotool mousemove --window "$wid" "$1" "$2"
    frames_on 3 || finish
    xdotool mousemove --window "$wid" "$(($1 + 1))" "$2" click 1
    frames_on 10 || finish
}

errors() { grep -c "$1" stderr.txt 2>/dev/null; }
has_errors() { [ "$(errors "$1")" -ge "$2" ]; }
answered() { has_errors "the inspector is open" 1 || has_errors "the inspector is not available" 1; }

case $mode in
plain) ;;
inspector)
    xdotool key alt+i
    what="the inspector's answer to Alt+I"
    poll_until answered || finish
    # A build without the inspector says so; its run goes on to its end.
    if has_errors "the inspector is not available" 1; then
        xdotool key alt+p
        finish
    fi
    xdotool key alt+period
    wait_for_log "controls paused" 2 || finish
    wait_caught_up || finish
    "$tool" capture "$wid" window.png
    xdotool key alt+i
    wait_for_error "the inspector is closed" || finish
    xdotool key alt+i
    what="the inspector opened again"
    poll_until has_errors "the inspector is open" 2 || finish
    xdotool key alt+p
    wait_for_log "controls running" 1 || finish
    # The tabs at scale 1: Registers, Scan lines, Sound, Palette, Memory.
    for x in 745 825 945 676 893; do pick "$x" 74; done
    ;;
recordkeys)
    xdotool key alt+r
    wait_for_error "recording the keys to tapestry-001.keys" || finish
    frames_on 20 || finish
    for key in space Down Up x shift+p; do
        xdotool key "$key"
        frames_on 45 || finish
    done
    xdotool key Escape
    ;;
esac
finish
