#!/bin/sh
# One session of the window tests, run inside a virtual X server (xvfb-run):
#   window_session.sh MODE PROBE TOOL OUTDIR [probe options...]
# starts the probe program in a window, waits for its picture, captures the window through the X
# server and then, by MODE:
#   keys           types keys and ends it with Escape (window_wide.png and geometry_wide.txt
#                  after the window was resized to 16:10)
#   close          closes the window as a window manager would
#   term           sends the probe SIGTERM
#   ctrlq          ends the run with Ctrl+Q, and altf4 with Alt+F4, while the probe runs
#   end            types a (the title says a key waits: title_waiting.txt), ends the probe with
#                  Escape, then, in the window that stays after the end (its title in
#                  title_end.txt, what it shows in window_end.png), presses Shift alone and F12
#                  and clicks into it
#   closed-output  starts the probe with its standard output closed and only waits for its end
# Everything lands in OUTDIR: stdout.txt, stderr.txt, status, window.png, geometry.txt,
# frames.log.
set -u
mode=$1 probe=$2 tool=$3 out=$4
shift 4
lib="$(dirname "$0")/session_lib.sh"
cd "$out" || exit 1

# In the sanitizer build, the leak check stays off for the windowed probe: D-Bus, Mesa and the
# X libraries keep allocations past the end of the process, some in libraries already unloaded.
if [ "$mode" = closed-output ]; then
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$probe" "$@" >&- 2>stderr.txt &
    pid=$!
    . "$lib"
    finish
fi
. "$lib"
start_in_window "$probe" "$@"

wait_for_line "probe: ready" || finish
find_window_named '^SDL PROBE$'
# The window has shown a frame after the probe's picture was drawn (the frames from the third on),
# and the X server has had a moment to put it on the screen.
wait_shown 3 || finish
sleep 0.2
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
    # Three frames shown since the new size took effect.
    shown=$(log_count present)
    wait_for_log present $((shown + 3)) || finish
    sleep 0.2
    xdotool getwindowgeometry "$wid" >geometry_wide.txt
    "$tool" capture "$wid" window_wide.png
    # b held until the emulated keyboard has repeated it twice (500 ms of machine time after the
    # press, then 91.7 ms more), however long that takes on the wall clock.
    xdotool keydown b
    wait_for_lines "^scan 30 " 3
    xdotool keyup b
    wait_for_line "^scan b0 " || finish
    xdotool key Escape
    ;;
close)
    "$tool" close "$wid"
    ;;
term)
    kill -TERM "$pid"
    ;;
ctrlq | altf4)
    xdotool windowfocus --sync "$wid"
    if [ "$mode" = ctrlq ]; then xdotool key ctrl+q; else xdotool key alt+F4; fi
    ;;
end)
    xdotool windowfocus --sync "$wid"
    xdotool key a
    wait_for_title "SDL PROBE - a key waits" || finish
    xdotool getwindowname "$wid" >title_waiting.txt
    xdotool key Escape
    wait_for_log ended 1 || finish
    # The host has put the end screen on the X server (and waited for it) before its log line.
    wait_for_title "SDL PROBE - ended, exit status 0 (a key or a click closes the window)" ||
        finish
    xdotool getwindowname "$wid" >title_end.txt
    "$tool" capture "$wid" window_end.png
    # Shift alone leaves the window open: the F12 after it is still taken.
    xdotool key shift F12
    wait_for_error "screenshot" || finish
    xdotool mousemove --window "$wid" 100 100 click 1
    ;;
esac
finish
