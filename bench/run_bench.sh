#!/usr/bin/env bash
# Runs cda_bench of a build and keeps its report.
#   bench/run_bench.sh BUILD_DIR [cda_bench options]
# The report (Markdown) goes to standard output, BUILD_DIR/bench-report.md
# and the report section of docs/benchmarks.md (between its two marker lines).
# With --short (one run of each row on a small image: CI's check that the
# bench runs) it goes to standard output and BUILD_DIR/bench-report-short.md
# only; the status is cda_bench's: a row not measured fails, a goal missed
# does not.
set -euo pipefail
build=${1:?usage: bench/run_bench.sh BUILD_DIR [options]}
shift
docs=$(cd "$(dirname "$0")/.." && pwd)/docs/benchmarks.md

for tool in dd cat cd-read cd-info ffmpeg valgrind callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "run_bench: $tool is not installed" >&2; exit 1; }
done

# A RAM-backed folder of this run keeps the disc images and the rips off the disk.
work=/dev/shm/cda-bench-$$
if ! mkdir -p "$work" 2>/dev/null || [ ! -w "$work" ]; then
    work=$build/bench-work
    mkdir -p "$work"
    echo "run_bench: /dev/shm is not writable, working in $work" >&2
fi
trap 'rm -rf "$work"' EXIT

quick=
for option in "$@"; do
    [ "$option" != --short ] || quick=1
done
if [ -n "$quick" ]; then
    "$build/cda_bench" --work "$work" "$@" | tee "$build/bench-report-short.md"
    exit 0
fi

"$build/cda_bench" --work "$work" "$@" | tee "$build/bench-report.md"

begin='<!-- bench report begin -->'
end='<!-- bench report end -->'
if [ ! -f "$docs" ]; then
    mkdir -p "$(dirname "$docs")"
    printf '# Benchmarks\n\nWritten by `./run bench`.\n\n%s\n%s\n' "$begin" "$end" >"$docs"
elif ! grep -qxF "$begin" "$docs" || ! grep -qxF "$end" "$docs"; then
    printf '\n%s\n%s\n' "$begin" "$end" >>"$docs"
fi
awk -v begin="$begin" -v end="$end" -v report="$build/bench-report.md" '
    $0 == begin { print; while ((getline line < report) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }
' "$docs" >"$docs.new" && mv "$docs.new" "$docs"
echo "run_bench: report written into $docs" >&2

# docs/performance.md keeps the run's machine line, its paired ratios and its
# verdicts, between markers of its own.
perf_docs=$(dirname "$docs")/performance.md
if [ -f "$perf_docs" ] && grep -qxF "$begin" "$perf_docs" && grep -qxF "$end" "$perf_docs"; then
    grep -E '^(Run of |Paired: )' "$build/bench-report.md" >"$build/bench-summary.md" || true
    printf '\n' >>"$build/bench-summary.md"
    awk '/^### Targets/ { on = 1 } on' "$build/bench-report.md" >>"$build/bench-summary.md"
    awk -v begin="$begin" -v end="$end" -v report="$build/bench-summary.md" '
        $0 == begin { print; while ((getline line < report) > 0) print line; skipping = 1; next }
        $0 == end { skipping = 0 }
        !skipping { print }
    ' "$perf_docs" >"$perf_docs.new" && mv "$perf_docs.new" "$perf_docs"
    echo "run_bench: summary written into $perf_docs" >&2
fi
