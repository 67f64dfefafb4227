# What the window sessions (window_session.sh, watch_session.sh) share, sourced by them after
# they started the probe in the background as $pid, in the session's directory:
#   finish          waits for the probe's end (at most 30 s, then ends it), writes its exit
#                   status to the file status, and ends the session
#   wait_for_line   waits for a line of the probe's standard output (at most 20 s); false when
#                   it does not come or the probe ended

finish() {
    i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        if [ "$i" -gt 600 ]; then
            kill "$pid"
            echo "the probe did not end" >>session.txt
            break
        fi
        sleep 0.05
    done
    wait "$pid"
    echo $? >status
    exit 0
}

wait_for_line() {
    i=0
    while ! grep -q "$1" stdout.txt; do
        i=$((i + 1))
        if [ "$i" -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "no '$1' from the probe" >>session.txt
            return 1
        fi
        sleep 0.05
    done
}
