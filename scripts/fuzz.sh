#!/bin/sh
# Runs every fuzz target (fuzz/) for the given time, at most JOBS at once (default 3), in the
# sanitizer build made with clang (built here when missing):
#   scripts/fuzz.sh SECONDS [TARGET...]
# Each target keeps what it found in build-asan/fuzz/runs/TARGET (corpus/ grows from run to
# run; crash-* is a finding). Prints each target's inputs and inputs a second; exits non-zero
# when a target found a fault.
set -eu
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
    echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift
jobs=${JOBS:-3}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is needed (scripts/setup.sh installs it)" >&2
    exit 1
fi
if [ ! -f build-asan/CMakeCache.txt ]; then
    cmake --preset sanitizer >/dev/null
fi
cmake --build build-asan -j "$jobs" >/dev/null
list=build-asan/fuzz/targets.txt
if ! grep -q "^# libFuzzer" "$list"; then
    echo "fuzz: build-asan was not made with clang; remove it and run again" >&2
    exit 1
fi

tab=$(printf '\t')
pids=""
running=0
failed=0
names=""
while IFS="$tab" read -r name program seeds args; do
    case "$name" in "" | "#"*) continue ;; esac
    if [ $# -gt 0 ]; then
        wanted=0
        for t in "$@"; do [ "$t" = "$name" ] && wanted=1; done
        [ "$wanted" = 1 ] || continue
    fi
    names="$names $name"
    # shellcheck disable=SC2086 # the options are separate words
    sh fuzz/run.sh "$program" "$seeds" "build-asan/fuzz/runs/$name" "$seconds" $args \
        >/dev/null 2>&1 &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        for p in $pids; do wait "$p" || failed=1; done
        pids=""
        running=0
    fi
done <"$list"
for p in $pids; do wait "$p" || failed=1; done

for name in $names; do
    log="build-asan/fuzz/runs/$name/log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    found=$(ls "build-asan/fuzz/runs/$name" | grep -E '^(crash|leak|timeout|oom)-' || true)
    if [ -n "$found" ]; then
        echo "$name: FOUND $found (build-asan/fuzz/runs/$name)"
        failed=1
    else
        echo "$name: ${runs:-?} inputs in ${seconds} s, ${rate:-?} a second, no finding"
    fi
done
exit "$failed"
