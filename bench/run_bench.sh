#!/usr/bin/env bash
# Runs cda_bench of a build and keeps its report.
#   bench/run_bench.sh BUILD_DIR [cda_bench options]
# The report (Markdown) goes to standard output and BUILD_DIR/bench-report.md.
set -euo pipefail
build=${1:?usage: bench/run_bench.sh BUILD_DIR [options]}
shift

for tool in dd cd-read cd-info ffmpeg valgrind callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "run_bench: $tool is not installed" >&2; exit 1; }
done

# A RAM-backed folder keeps the disc images and the rips off the disk.
work=/dev/shm/cda-bench
if ! mkdir -p "$work" 2>/dev/null || [ ! -w "$work" ]; then
    work=$build/bench-work
    mkdir -p "$work"
    echo "run_bench: /dev/shm is not writable, working in $work" >&2
fi
trap 'rm -rf "$work"' EXIT

"$build/cda_bench" --work "$work" "$@" | tee "$build/bench-report.md"
