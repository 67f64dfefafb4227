#!/bin/sh
# One session of the watching-control tests, run inside a virtual X server (xvfb-run):
#   watch_session.sh MODE PROBE TOOL OUTDIR [probe options...]
# starts the probe program in a window with its frame log (frames.log), then by MODE:
#   run        waits for the run's end (the probe's options limit it)
#   step       pauses with Alt+P, steps three frames with Alt+., resumes, ends with Escape
#   typeahead  pauses, types a while paused, resumes, ends with Escape
#   speedkeys  halves the speed twice (Alt+-), doubles it four times (Alt+=), holds Alt+F, ends
#   forward    (with --paused) holds Alt+F, lets it go, closes the window
#   paused     (with --paused) takes an F12 screenshot and closes the window
# Copies of the log, the probe's output and the window's title at the checkpoints land in OUTDIR
# as well: stdout.txt, stderr.txt, status, frames.log, NAME.log, title_NAME.txt.
set -u
mode=$1 probe=$2 tool=$3 out=$4
shift 4
lib="$(dirname "$0")/session_lib.sh"
cd "$out" || exit 1

. "$lib"
start_in_window "$probe" "$@"

# The probe's window (its title starts with the program's); a probe that already ended (a short
# run) has none, and the session goes to its end.
find_window() {
    i=0
    wid=""
    while [ -z "$wid" ]; do
        kill -0 "$pid" 2>/dev/null || finish
        i=$((i + 1))
        if [ "$i" -gt 2400 ]; then
            echo "no window" >>session.txt
            kill "$pid"
            finish
        fi
        wid=$(xdotool search --onlyvisible --name '^SDL PROBE' 2>/dev/null | head -n 1)
        [ -n "$wid" ] || sleep 0.05
    done
}

# A checkpoint: the frame log and the title as they are now.
mark() {
    cp frames.log "$1.log" 2>/dev/null || : >"$1.log"
    xdotool getwindowname "$wid" >"title_$1.txt"
}

case $mode in
run)
    find_window
    # The host sets the title for the controls before it logs their state: read it after that.
    wait_for_log controls 1 || finish
    mark start
    ;;
step)
    wait_for_line "probe: ready" || finish
    find_window
    xdotool windowfocus --sync "$wid"
    sleep 0.3
    xdotool key alt+p
    wait_for_log "controls paused" 1 || finish
    wait_caught_up || finish
    mark paused
    # Nothing may happen while paused, however long the pause lasts.
    sleep 0.4
    mark paused_later
    for i in 1 2 3; do
        frames=$(log_count frame)
        xdotool key alt+period
        wait_for_log frame $((frames + 1)) || finish
        wait_for_log "controls paused" $((i + 1)) || finish
        wait_caught_up || finish
    done
    mark stepped
    frames=$(log_count frame)
    xdotool key alt+p
    wait_for_log "controls running" 2 || finish
    wait_for_log frame $((frames + 2)) || finish
    mark resumed
    xdotool key Escape
    ;;
typeahead)
    wait_for_line "probe: ready" || finish
    find_window
    xdotool windowfocus --sync "$wid"
    sleep 0.3
    xdotool key alt+p
    wait_for_log "controls paused" 1 || finish
    sleep 0.3
    xdotool key a
    # The a must not reach the program while the machine is paused, however long that lasts.
    sleep 0.5
    cp stdout.txt stdout_paused.txt
    mark paused
    xdotool key alt+p
    wait_for_log "controls running" 2 || finish
    wait_for_line "^scan 9e " || finish
    xdotool key Escape
    ;;
speedkeys)
    # The pace is measured over stretches of wall time (the sleeps); each change is waited for
    # in the frame log before its stretch begins.
    wait_for_line "probe: ready" || finish
    find_window
    xdotool windowfocus --sync "$wid"
    sleep 0.5
    xdotool key --delay 50 alt+minus alt+minus
    wait_for_log "controls running -2" 1 || finish
    mark slow
    sleep 1.6
    xdotool key --delay 50 alt+equal alt+equal alt+equal alt+equal
    wait_for_log "controls running 2" 1 || finish
    mark fast
    sleep 1
    xdotool keydown alt+f
    wait_for_log "controls fast-forward" 1 || finish
    mark forward
    sleep 0.3
    xdotool keyup alt+f
    wait_for_log "controls running 2" 2 || finish
    mark after
    xdotool key Escape
    ;;
forward)
    find_window
    wait_for_log "controls paused" 1 || finish
    wait_caught_up || finish
    xdotool windowfocus --sync "$wid"
    mark before
    frames=$(log_count frame)
    xdotool keydown alt+f
    wait_for_log "controls fast-forward" 1 || finish
    wait_for_log frame $((frames + 20)) || finish
    mark forward
    xdotool keyup alt+f
    wait_for_log "controls paused" 2 || finish
    mark after
    # The machine must stay paused, however long that lasts.
    sleep 0.3
    mark later
    "$tool" close "$wid"
    ;;
paused)
    find_window
    wait_for_log "controls paused" 1 || finish
    wait_caught_up || finish
    xdotool windowfocus --sync "$wid"
    mark paused
    xdotool key F12
    wait_for_error "screenshot" || finish
    "$tool" close "$wid"
    ;;
esac
finish
