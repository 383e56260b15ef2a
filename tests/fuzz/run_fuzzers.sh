#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (clang, libFuzzer) and fails on any
# finding. Two modes:
#
#   run_fuzzers.sh BUILD_DIR check [SEED]
#       What ./run test does. Each target first replays its inputs (the
#       committed corpus, tests/fuzz/corpus/<target>, and the seeds the
#       build writes), then searches for the number of runs fuzz-targets.txt
#       gives it, with libFuzzer's random choices drawn from SEED (default 1).
#       The search starts from those inputs alone each time, so the same
#       build, seed and runs try the same inputs: a red run is replayed with
#       the seed it prints.
#   run_fuzzers.sh BUILD_DIR open SECONDS
#       What ./run fuzz does: an open-ended search of SECONDS a target, a new
#       random seed each time, growing BUILD_DIR/fuzz-corpus/<target>.
#
# A failing input is saved as BUILD_DIR/fuzz-findings/<target>-crash-* (or
# -leak-, -timeout-, -oom-); running the target on that file replays it.
# Once its fault is fixed, the input goes into tests/fuzz/corpus/<target>/.
set -uo pipefail
build=$(cd "$1" && pwd)
mode=${2:-check}
source=$(cd "$(dirname "$0")" && pwd)
corpus=$source/corpus
parallel=2

case $mode in
    check) seed=${3:-1} ;;
    open) seconds=${3:-600} ;;
    *) echo "usage: run_fuzzers.sh BUILD_DIR check [SEED] | open [SECONDS]" >&2; exit 2 ;;
esac

mapfile -t lines <"$build/fuzz-targets.txt"
mkdir -p "$build/fuzz-findings" "$build/fuzz-logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# What else makes two searches with one seed differ, each turned off in the
# check mode: the addresses of the stack and the libraries move from run to
# run (ASLR; setarch -R fixes them where the machine lets it); libFuzzer
# feeds the values the targets' code compares, addresses among them, into
# its mutations (-use_cmp=0); it purges ASan's allocator once a second, so
# heap addresses depend on the clock (-purge_allocator_interval=-1); and it
# rereads its corpus folder once a second (-reload=0).
fixed_addresses=()
if [ "$mode" = check ]; then
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        fixed_addresses=(setarch "$(uname -m)" -R)
    else
        echo "run_fuzzers.sh: this machine refuses to fix addresses (setarch -R); the search may vary slightly between runs" >&2
    fi
fi

common=(-print_final_stats=1 -timeout=30 -rss_limit_mb=2048)

run_one() {
    local name=$1 runs=$2 log=$build/fuzz-logs/$1.log inputs=()
    local findings=-artifact_prefix=$build/fuzz-findings/$name-
    for dir in "$corpus/$name" "$build/fuzz-seeds/$name"; do
        [ -d "$dir" ] && inputs+=("$dir")
    done
    if [ "$mode" = check ]; then
        local work=$build/fuzz-work/$name
        rm -rf "$work" && mkdir -p "$work"
        # The replay: every input once, nothing new.
        "${fixed_addresses[@]}" "$build/$name" "${common[@]}" "$findings" -runs=0 "$work" "${inputs[@]}" \
            >"$log" 2>&1 || { echo $? >"$build/fuzz-logs/$name.rc"; return; }
        rm -rf "$work" && mkdir -p "$work"
        "${fixed_addresses[@]}" "$build/$name" "${common[@]}" "$findings" -runs="$runs" -seed="$seed" \
            -use_cmp=0 -purge_allocator_interval=-1 -reload=0 "$work" "${inputs[@]}" >>"$log" 2>&1
    else
        mkdir -p "$build/fuzz-corpus/$name"
        "$build/$name" "${common[@]}" "$findings" -max_total_time="$seconds" \
            "$build/fuzz-corpus/$name" "${inputs[@]}" >"$log" 2>&1
    fi
    echo $? >"$build/fuzz-logs/$name.rc"
}

if [ "$mode" = check ]; then
    echo "fuzzing: the committed corpus and the seeds, then a bounded search with seed $seed"
else
    echo "fuzzing: ${seconds} s a target, new random seeds"
fi
running=0
for line in "${lines[@]}"; do
    read -r name runs <<<"$line"
    run_one "$name" "$runs" &
    if ((++running >= parallel)); then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
printf '%-20s %8s %10s  %s\n' target replayed executions result
for line in "${lines[@]}"; do
    read -r name runs <<<"$line"
    log=$build/fuzz-logs/$name.log
    rc=$(cat "$build/fuzz-logs/$name.rc" 2>/dev/null || echo 1)
    replayed=$(sed -n 's/^INFO: seed corpus: files: \([0-9]*\).*/\1/p' "$log" | head -1)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$rc" = 0 ]; then
        result="no finding"
    else
        found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
        result="FINDING (exit $rc): ${found:-see $log}"
        status=1
    fi
    printf '%-20s %8s %10s  %s\n' "$name" "${replayed:-?}" "${executions:-?}" "$result"
done
if [ $status != 0 ]; then
    for line in "${lines[@]}"; do
        read -r name _ <<<"$line"
        [ "$(cat "$build/fuzz-logs/$name.rc")" = 0 ] || tail -40 "$build/fuzz-logs/$name.log" >&2
    done
    echo "replay a finding: $build/<target> <the file above>" >&2
    [ "$mode" != check ] || echo "repeat this search: CDA_FUZZ_SEED=$seed ./run test fuzz" >&2
fi
exit $status
