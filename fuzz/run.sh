#!/bin/sh
# Runs one libFuzzer target for SECONDS from its seed corpus:
#   fuzz/run.sh [--fresh] PROGRAM SEEDS WORKDIR SECONDS [libFuzzer options]
# New inputs go to WORKDIR/corpus (the seeds in the repository stay as they are; --fresh starts
# it empty), a finding to WORKDIR/crash-* (or leak-, timeout-, oom-), and the status is then
# non-zero. The last lines of WORKDIR/log are libFuzzer's figures (stat::number_of_executed_units,
# stat::average_exec_per_sec).
set -eu
fresh=0
if [ "${1:-}" = "--fresh" ]; then
    fresh=1
    shift
fi
if [ $# -lt 4 ]; then
    echo "usage: fuzz/run.sh [--fresh] PROGRAM SEEDS WORKDIR SECONDS [libFuzzer options]" >&2
    exit 2
fi
program=$1
seeds=$2
work=$3
seconds=$4
shift 4
if [ "$fresh" = 1 ]; then rm -rf "$work"; fi
mkdir -p "$work/corpus"
status=0
"$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/log" >&2
    echo "fuzz: $(basename "$program") found a fault (status $status); see $work" >&2
    exit "$status"
fi
grep -E "^stat::(number_of_executed_units|average_exec_per_sec)" "$work/log" || true
