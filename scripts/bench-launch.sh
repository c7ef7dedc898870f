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
runs="${RUNS:-3}"
rounds="${ROUNDS:-100}"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target launch_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
  "$build/bench/launch_bench" "$rounds" </dev/null >>"$out"
  i=$((i + 1))
done
python3 - "$out" "$runs" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    kind, name, value = line.split()
    values.setdefault((kind, name), []).append(float(value))
runs = int(sys.argv[2])
def spread(v):
    return f"{statistics.median(v):8.3f}   ({min(v):.3f} .. {max(v):.3f})"
print(f"{runs} whole runs; per command the median time of a round, then the medians over the runs")
for (kind, name), v in values.items():
    if kind == "median_us":
        print(f"  {name:24s} {statistics.median(v):8.0f} us ({min(v):.0f} .. {max(v):.0f})")
targets = {
    "c_no_link_vs_c_floor": ("C program, qlaunch --no-link / C floor", 1.25),
    "link_cost_vs_bare": ("IDE link: (linked - --no-link) / bare start", 0.30),
    "cobol_linked_vs_cobol_floor": ("COBOL program, qlaunch / COBOL floor", 1.12),
}
others = {
    "c_floor_vs_bare": "C floor / bare start",
    "c_linked_vs_c_floor": "C program, qlaunch / C floor",
    "cobol_floor_vs_cobcrun": "COBOL floor / cobcrun",
    "cobol_no_link_vs_cobol_floor": "COBOL program, qlaunch --no-link / COBOL floor",
    "qlaunch_start_vs_dynamic": "qlaunch start-up as built / linked dynamically",
}
print("\nfigure (median of the runs' medians of per-round ratios, spread over the runs)")
missed = []
for key, (what, target) in targets.items():
    v = values[("figure", key)]
    ok = statistics.median(v) <= target
    if not ok:
        missed.append(what)
    print(f"  {what:48s} {spread(v)}   target <= {target:.2f}  {'met' if ok else 'MISSED'}")
for key, what in others.items():
    print(f"  {what:48s} {spread(values[('figure', key)])}")
if missed:
    sys.exit("missed: " + "; ".join(missed))
PY
