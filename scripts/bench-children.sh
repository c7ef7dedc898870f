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
def name(what, length, lf):
    return "%s/length:%d/lf:%d/iterations:3/real_time" % (what, length, lf)
def cpu_per_byte(run):
    # bytes_per_second is taken over real time, which the run also gives.
    seconds = run["real_time"] / 1000.0
    return run["cpu_time"] / (run["bytes_per_second"] * seconds)
def report(what, r, target, better):
    met = r >= target if better == ">=" else r <= target
    print(f"{what:62s} {r:6.2f}x (target {better} {target}x) {'met' if met else 'MISSED'}")
for lf, ends in ((1, "LF"), (0, "CR LF")):
    w80, g80, w8, g8 = (runs[name(n, l, lf)] for n, l in
                        (("Waitexe", 80), ("GetlineReader", 80), ("Waitexe", 8), ("GetlineReader", 8)))
    report(f"80-byte {ends} lines: WAITEXE bytes/s vs popen+getline",
           w80["bytes_per_second"] / g80["bytes_per_second"], 1.2, ">=")
    report(f"8-byte {ends} lines: WAITEXE lines/s vs popen+getline",
           w8["items_per_second"] / g8["items_per_second"], 1.5, ">=")
    # The plain reader's wall rate is bound by pipe wake-ups and swings
    # widely from run to run; its CPU time per byte does not.
    report(f"80-byte {ends} lines: WAITEXE CPU time per byte vs plain 64 KiB reader",
           cpu_per_byte(w80) / cpu_per_byte(runs[name("PlainReader", 80, 1)]), 2.5, "<=")
# No target: the forwarding's floor, the same reads and scan with every line dropped.
for lf, ends in ((1, "LF"), (0, "CR LF")):
    for length, key, unit in ((80, "bytes_per_second", "bytes/s"), (8, "items_per_second", "lines/s")):
        r = runs[name("WaitexeNoWindow", length, lf)][key] / runs[name("GetlineReader", length, lf)][key]
        print(f"{f'{length}-byte {ends} lines dropped: {unit} vs popen+getline':62s} {r:6.2f}x (floor, no target)")
report("SPAWNEXE time vs posix_spawn + waitpid",
       runs["Spawnexe/real_time"]["real_time"] / runs["PosixSpawnWaitpid/real_time"]["real_time"], 1.2, "<=")
report("SPAWNEXE until the child ended vs posix_spawn + waitpid",
       runs["SpawnexeUntilEnded/real_time"]["real_time"] / runs["PosixSpawnWaitpid/real_time"]["real_time"],
       1.2, "<=")
PY
