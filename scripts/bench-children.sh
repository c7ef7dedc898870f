#!/bin/sh
# Runs the child-process benchmarks in a release build and prints the ratios
# the targets are stated in.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/h-children-release"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target children_bench
out="$build/children_bench.json"
"$build/bench/children_bench" --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def rate(name, key):
    return runs[name][key]
def ratio(what, a, b, key, target):
    r = rate(a, key) / rate(b, key)
    print(f"{what:55s} {r:6.2f}x (target >= {target}x)")
ratio("80-byte lines: WAITEXE bytes/s vs plain 64 KiB reader", "Waitexe/80/iterations:3/real_time", "PlainReader/80/iterations:3/real_time", "bytes_per_second", 0.5)
ratio("80-byte lines: WAITEXE bytes/s vs popen+getline", "Waitexe/80/iterations:3/real_time", "GetlineReader/80/iterations:3/real_time", "bytes_per_second", 1.0)
ratio("8-byte lines: WAITEXE lines/s vs popen+getline", "Waitexe/8/iterations:3/real_time", "GetlineReader/8/iterations:3/real_time", "items_per_second", 1.0)
s = runs["Spawnexe/real_time"]["real_time"] / runs["PosixSpawnWaitpid/real_time"]["real_time"]
print(f"{'SPAWNEXE time vs posix_spawn + waitpid':55s} {s:6.2f}x (target <= 1.2x)")
PY
