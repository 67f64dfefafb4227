# What the window sessions (window_session.sh, watch_session.sh, inspect_session.sh,
# record_session.sh) share, sourced by them in the session's directory. A session never decides
# by the wall clock whether something happened: it waits for the program's own lines
# (stdout.txt, stderr.txt) or the host's frame log (frames.log), which say what the machine did.
# The time-outs only end a hung run; they are generous, so that a loaded machine that runs the
# program slowly still gets there.
#   start_in_window   starts the program "$@" in the background as $pid, with its frame log
#                     (frames.log) and its output in stdout.txt and stderr.txt
#   find_window_named waits (at most 60 s) for a visible window whose title matches the pattern
#                     given and sets $wid; without one, ends the program and the session
#   finish            waits for the program's end (at most 120 s, then ends it: a stop signal,
#                     and 10 s later a kill), writes its exit status to the file status, and
#                     ends the session
#   wait_for_line     waits for a line of the probe's standard output (at most 120 s); false when
#                     it does not come or the probe ended
#   wait_for_error    the same for a line of its standard error
#   wait_for_lines    waits until the probe's standard output holds N lines matching a pattern
#   wait_for_log      waits until frames.log holds N lines of a kind ("frame", "present",
#                     "controls paused", ...)
#   log_count         how many lines of a kind frames.log holds now
#   wait_shown        waits until the window has shown frame N or a later one
#   wait_caught_up    waits until the window shows the newest frame the machine finished (the
#                     last "present" line has the number of the last "frame" line)
#   wait_for_title    waits until the window $wid has the title given

# In the sanitizer build, the leak check stays off for a windowed program: D-Bus, Mesa and the
# X libraries keep allocations past the end of the process, some in libraries already unloaded.
start_in_window() {
    KIT_SDL_FRAME_LOG="$PWD/frames.log" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        "$@" >stdout.txt 2>stderr.txt &
    pid=$!
}

find_window_named() {
    wid=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1)
    if [ -z "$wid" ]; then
        echo "no window" >>session.txt
        kill "$pid"
        finish
    fi
}

# Polls every 50 ms for at most 120 s until the command "$@" succeeds; false when it does not
# come or the probe ended. $what names it in session.txt.
poll_until() {
    i=0
    while ! "$@"; do
        i=$((i + 1))
        if [ "$i" -gt 2400 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "no $what from the probe" >>session.txt
            return 1
        fi
        sleep 0.05
    done
}

finish() {
    i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        if [ "$i" -gt 2400 ]; then
            # A stop signal first, so that the probe writes its outputs; a probe hung where it
            # never looks at it (a connection to the display that never comes) is killed 10 s
            # later, so that a hung run always ends.
            kill "$pid"
            echo "the probe did not end" >>session.txt
            j=0
            while kill -0 "$pid" 2>/dev/null && [ "$j" -lt 200 ]; do
                j=$((j + 1))
                sleep 0.05
            done
            kill -KILL "$pid" 2>/dev/null
            break
        fi
        sleep 0.05
    done
    wait "$pid"
    echo $? >status
    exit 0
}

has_line() { grep -q "$1" "$2" 2>/dev/null; }

wait_for_line() {
    what="'$1'"
    poll_until has_line "$1" stdout.txt
}

wait_for_error() {
    what="'$1' on standard error"
    poll_until has_line "$1" stderr.txt
}

has_lines() {
    n=$(grep -c "$1" stdout.txt 2>/dev/null)
    [ "${n:-0}" -ge "$2" ]
}

wait_for_lines() {
    what="$2 lines '$1'"
    poll_until has_lines "$1" "$2"
}

log_count() {
    n=$(grep -c "^$1" frames.log 2>/dev/null)
    echo "${n:-0}"
}

has_log() { [ "$(log_count "$1")" -ge "$2" ]; }

wait_for_log() {
    what="$2 '$1' lines in the frame log"
    poll_until has_log "$1" "$2"
}

caught_up() {
    awk '$1 == "frame" { f = $2 } $1 == "present" { p = $2 } END { exit !(f != "" && p == f) }' \
        frames.log 2>/dev/null
}

wait_caught_up() {
    what="present of the newest frame"
    poll_until caught_up
}

shown_from() {
    awk -v n="$1" '$1 == "present" && $2 >= n { found = 1 } END { exit !found }' frames.log \
        2>/dev/null
}

wait_shown() {
    what="present of frame $1"
    poll_until shown_from "$1"
}

title_is() { [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ]; }

wait_for_title() {
    what="the title '$1'"
    poll_until title_is "$1"
}
