#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, a few at once,
# and fails on any finding.
#   run_fuzzers.sh BUILD_DIR [SECONDS [PARALLEL]]
# Each target grows its corpus in BUILD_DIR/fuzz-corpus/<target> (started
# from the seeds in BUILD_DIR/fuzz-seeds/<target>); a crashing input is kept
# as BUILD_DIR/fuzz-findings/<target>-crash-*. Prints the executions each ran.
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
parallel=${3:-2}

mapfile -t targets <"$build/fuzz-targets.txt"
mkdir -p "$build/fuzz-corpus" "$build/fuzz-findings" "$build/fuzz-logs"

run_one() {
    local name=$1 corpus=$build/fuzz-corpus/$1
    mkdir -p "$corpus"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-findings/$name-" "$corpus" "$build/fuzz-seeds/$name" \
        >"$build/fuzz-logs/$name.log" 2>&1
    echo $? >"$build/fuzz-logs/$name.rc"
}

running=0
for name in "${targets[@]}"; do
    run_one "$name" &
    if (( ++running >= parallel )); then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
printf '%-22s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
    log=$build/fuzz-logs/$name.log
    rc=$(cat "$build/fuzz-logs/$name.rc" 2>/dev/null || echo 1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$rc" = 0 ]; then
        result="no finding"
    else
        result="FINDING (exit $rc), see $log"
        status=1
    fi
    printf '%-22s %14s  %s\n' "$name" "${runs:-?}" "$result"
done
if [ $status != 0 ]; then
    for name in "${targets[@]}"; do
        [ "$(cat "$build/fuzz-logs/$name.rc")" = 0 ] || tail -40 "$build/fuzz-logs/$name.log" >&2
    done
fi
exit $status
