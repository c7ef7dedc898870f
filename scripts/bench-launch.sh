#!/bin/sh
# Runs the launch benchmark in a release build as several whole runs, and
# prints each figure's median over the runs and its spread, the targets
# beside their figures. Exits 1 when the median of a target's figure misses
# it, so that a regression is seen. Timings on a shared machine are no test:
# this stays out of CI.
# usage: RUNS=3 ROUNDS=100 sh scripts/bench-launch.sh [BUILD_DIR]   (default build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/release}"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target launch_bench >/dev/null
exec python3 "$root/scripts/bench_runs.py" launch "${RUNS:-3}" "$build/bench/launch_bench" "${ROUNDS:-100}"
