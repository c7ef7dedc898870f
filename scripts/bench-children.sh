#!/bin/sh
# Runs the child-process benchmarks in a release build and prints the ratios
# the targets are stated in. Usage: scripts/bench-children.sh [BUILD_DIR]
# (default build/children-release). Pipe throughput on a shared machine
# varies by a fifth from run to run, so every benchmark runs REPETITIONS
# times (default 10), the runs of all of them interleaved at random, and the
# ratios are taken between medians.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/children-release}"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target children_bench
out="$build/children_bench.json"
"$build/bench/children_bench" --benchmark_out="$out" --benchmark_out_format=json \
  --benchmark_repetitions="${REPETITIONS:-10}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
python3 - "$out" <<'PY'
import json, sys
benchmarks = json.load(open(sys.argv[1]))["benchmarks"]
# The median of the repetitions, or the single run when there was one.
runs = {b["run_name"]: b for b in benchmarks
        if b.get("aggregate_name", "median") == "median"}
def ratio(what, a, b, key, target, better):
    r = runs[a][key] / runs[b][key]
    met = r >= target if better == ">=" else r <= target
    print(f"{what:55s} {r:6.2f}x (target {better} {target}x) {'met' if met else 'MISSED'}")
w80, p80, g80 = ("%s/80/iterations:3/real_time" % n for n in ("Waitexe", "PlainReader", "GetlineReader"))
w8, g8 = ("%s/8/iterations:3/real_time" % n for n in ("Waitexe", "GetlineReader"))
ratio("80-byte lines: WAITEXE bytes/s vs plain 64 KiB reader", w80, p80, "bytes_per_second", 0.5, ">=")
ratio("80-byte lines: WAITEXE bytes/s vs popen+getline", w80, g80, "bytes_per_second", 1.0, ">=")
ratio("8-byte lines: WAITEXE lines/s vs popen+getline", w8, g8, "items_per_second", 1.0, ">=")
# No target: the forwarding's floor, the same reads and scan with every line dropped.
wn80, wn8 = ("WaitexeNoWindow/%d/iterations:3/real_time" % n for n in (80, 8))
def floor(what, a, b, key):
    print(f"{what:55s} {runs[a][key] / runs[b][key]:6.2f}x (floor, no target)")
floor("80-byte lines dropped: bytes/s vs popen+getline", wn80, g80, "bytes_per_second")
floor("8-byte lines dropped: lines/s vs popen+getline", wn8, g8, "items_per_second")
ratio("SPAWNEXE time vs posix_spawn + waitpid", "Spawnexe/real_time", "PosixSpawnWaitpid/real_time",
      "real_time", 1.2, "<=")
ratio("SPAWNEXE until the child ended vs posix_spawn + waitpid", "SpawnexeUntilEnded/real_time",
      "PosixSpawnWaitpid/real_time", "real_time", 1.2, "<=")
PY
