#!/bin/sh
# Runs the warm launch benchmark in a release build as several whole runs,
# and prints each figure's median over the runs and its spread, the targets
# beside their figures. Exits 1 when the median of a target's figure misses
# it. Timings on a shared machine are no test: this stays out of CI.
# usage: RUNS=3 ROUNDS=20 BATCH=200 sh scripts/bench-warm.sh [BUILD_DIR]   (default build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/release}"
runs="${RUNS:-3}"
rounds="${ROUNDS:-20}"
batch="${BATCH:-200}"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target warm_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
  "$build/bench/warm_bench" "$rounds" "$batch" </dev/null >>"$out"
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
    return f"{statistics.median(v):7.3f}   ({min(v):.3f} .. {max(v):.3f})"
print(f"{runs} whole runs; per item the median time of a launch in a round, then the medians over the runs")
for (kind, name), v in values.items():
    if kind == "median_us":
        print(f"  {name:24s} {statistics.median(v):8.0f} us ({min(v):.0f} .. {max(v):.0f})")
targets = {
    "qlaunch_warm_vs_cobcrun": ("COBOL, qlaunch --warm / cobcrun", 0.60),
    "ide_warm_own_settings_vs_cobcrun": ("COBOL, client library warm, own settings / cobcrun", 0.35),
    "ide_warm_vs_cobcrun": ("COBOL, client library warm, server's settings / cobcrun", 0.20),
    "ide_warm_c_vs_spawn_true": ("C, client library warm / posix_spawn + waitpid of /bin/true", 1.50),
}
others = {
    "qlaunch_cold_vs_cobcrun": "COBOL, qlaunch / cobcrun",
    "ide_cold_vs_cobcrun": "COBOL, client library cold / cobcrun",
}
print("\nfigure (median of the runs' medians of per-round ratios, spread over the runs)")
missed = []
for key, (what, target) in targets.items():
    v = values[("figure", key)]
    ok = statistics.median(v) <= target
    if not ok:
        missed.append(what)
    print(f"  {what:60s} {spread(v)}   target <= {target:.2f}  {'met' if ok else 'MISSED'}")
for key, what in others.items():
    print(f"  {what:60s} {spread(values[('figure', key)])}")
if missed:
    sys.exit("missed: " + "; ".join(missed))
PY
