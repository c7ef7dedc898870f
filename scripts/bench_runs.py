#!/usr/bin/env python3
# Runs a timing benchmark of bench/launch as several whole runs and prints
# each item's median time and each figure's median over the runs with its
# spread, the targets beside their figures. Exits 1 when the median of a
# target's figure misses it, so that a regression is seen.
# usage: bench_runs.py launch|warm RUNS BENCHMARK [ARGUMENTS...]
import statistics
import subprocess
import sys
import tempfile

# Per benchmark: what its median_us lines time, its targets (figure, what it
# is, the most it may be) and its other figures.
TABLES = {
    "launch": (
        "per command the median time of a round",
        [
            ("c_no_link_vs_c_floor", "C program, qlaunch --no-link / C floor", 1.25),
            ("link_cost_vs_bare", "IDE link: (linked - --no-link) / bare start", 0.30),
            ("cobol_linked_vs_cobol_floor", "COBOL program, qlaunch / COBOL floor", 1.12),
        ],
        [
            ("c_floor_vs_bare", "C floor / bare start"),
            ("c_linked_vs_c_floor", "C program, qlaunch / C floor"),
            ("cobol_floor_vs_cobcrun", "COBOL floor / cobcrun"),
            ("cobol_no_link_vs_cobol_floor", "COBOL program, qlaunch --no-link / COBOL floor"),
            ("qlaunch_start_vs_dynamic", "qlaunch start-up as built / linked dynamically"),
        ],
    ),
    "warm": (
        "per item the median time of a launch in a round",
        [
            ("qlaunch_warm_vs_cobcrun", "COBOL, qlaunch --warm / cobcrun", 0.60),
            ("ide_warm_own_settings_vs_cobcrun", "COBOL, client library warm, own settings / cobcrun", 0.35),
            ("ide_warm_vs_cobcrun", "COBOL, client library warm, server's settings / cobcrun", 0.20),
            ("ide_warm_c_vs_spawn_true", "C, client library warm / posix_spawn + waitpid of /bin/true", 1.50),
        ],
        [
            ("qlaunch_cold_vs_cobcrun", "COBOL, qlaunch / cobcrun"),
            ("ide_cold_vs_cobcrun", "COBOL, client library cold / cobcrun"),
        ],
    ),
}


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in TABLES:
        sys.exit("usage: bench_runs.py launch|warm RUNS BENCHMARK [ARGUMENTS...]")
    timed, targets, others = TABLES[sys.argv[1]]
    runs = int(sys.argv[2])
    values = {}
    for _ in range(runs):
        # A file, not a pipe: a process the benchmark leaves behind holding
        # its standard output must not keep the run from ending.
        with tempfile.TemporaryFile("w+") as out:
            subprocess.run(sys.argv[3:], stdin=subprocess.DEVNULL, stdout=out, check=True)
            out.seek(0)
            for line in out:
                kind, name, value = line.split()
                values.setdefault((kind, name), []).append(float(value))

    def spread(v):
        return f"{statistics.median(v):8.3f}   ({min(v):.3f} .. {max(v):.3f})"

    width = max(len(what) for _, what, _ in targets + [(k, w, 0) for k, w in others])
    print(f"{runs} whole runs; {timed}, then the medians over the runs")
    for (kind, name), v in values.items():
        if kind == "median_us":
            print(f"  {name:24s} {statistics.median(v):8.0f} us ({min(v):.0f} .. {max(v):.0f})")
    print("\nfigure (median of the runs' medians of per-round ratios, spread over the runs)")
    missed = []
    for key, what, target in targets:
        v = values[("figure", key)]
        met = statistics.median(v) <= target
        if not met:
            missed.append(what)
        print(f"  {what:{width}s} {spread(v)}   target <= {target:.2f}  {'met' if met else 'MISSED'}")
    for key, what in others:
        print(f"  {what:{width}s} {spread(values[('figure', key)])}")
    if missed:
        sys.exit("missed: " + "; ".join(missed))


main()
