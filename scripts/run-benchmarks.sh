#!/bin/sh
# Runs every benchmark executable of a build made with -DZELTO_BUILD_BENCH=ON.
# Usage: scripts/run-benchmarks.sh BUILD_DIR [benchmark options...]
set -eu
build="${1:?usage: run-benchmarks.sh BUILD_DIR [options]}"
shift
found=0
for bench in "$build"/bench/bench_*; do
    [ -x "$bench" ] && [ -f "$bench" ] || continue
    found=1
    echo "== $(basename "$bench")"
    "$bench" "$@"
done
if [ "$found" -eq 0 ]; then
    echo "run-benchmarks.sh: no benchmark executables in $build/bench" >&2
    exit 1
fi
