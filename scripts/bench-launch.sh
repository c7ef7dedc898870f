#!/bin/sh
# Runs the launch benchmark in a release build and prints the ratios the
# targets are stated in: whole processes, medians of 60 runs each, the
# commands interleaved in one run so that they share the machine's drift.
# usage: sh scripts/bench-launch.sh [BUILD_DIR]   (default build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/release}"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target launch_bench velkhall >/dev/null
out="$build/launch_bench.json"
"$build/bench/launch_bench" --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out" --benchmark_out_format=json </dev/null >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
    if b.get("aggregate_name") == "median":
        medians[b["run_name"].split("/iterations")[0]] = b["real_time"]
for name in sorted(medians):
    print(f"{name:32s} {medians[name]:9.0f} us (median)")
def ratio(what, a, b, target):
    r = medians[a] / medians[b]
    print(f"{what:60s} {r:5.2f}x (target <= {target}x)")
print()
ratio("C program: qlaunch --no-link vs dlopen and call", "c/qlaunch_no_link", "c/dlopen_call", 3.0)
ratio("  the same with wexec on the shared libstdc++", "c/qlaunch_no_link_wexec_shared", "c/dlopen_call", 3.0)
if "c/qlaunch_no_link_desktop_on_disk" in medians:
    ratio("  the same with the desktop on disk (/tmp)", "c/qlaunch_no_link_desktop_on_disk", "c/dlopen_call", 3.0)
print(f"{'  floor: two C processes with the same hand-offs':60s} {medians['c/two_process_floor'] / medians['c/dlopen_call']:5.2f}x")
ratio("COBOL program: qlaunch vs cobcrun", "cobol/qlaunch", "cobol/cobcrun", 1.3)
ratio("  the same with --no-link", "cobol/qlaunch_no_link", "cobol/cobcrun", 1.3)
ratio("  the same with wexec on the shared libstdc++", "cobol/qlaunch_wexec_shared", "cobol/cobcrun", 1.3)
if "cobol/qlaunch_desktop_on_disk" in medians:
    ratio("  the same with the desktop on disk (/tmp)", "cobol/qlaunch_desktop_on_disk", "cobol/cobcrun", 1.3)
def cost(what, a, b):
    print(f"{what:60s} {medians[a] / medians[b]:5.2f}x")
cost("start-up of qlaunch: shared vs -static-libstdc++", "start/qlaunch_shared", "start/qlaunch")
cost("start-up of wexec: shared vs -static-libstdc++", "start/wexec_shared", "start/wexec")
PY
