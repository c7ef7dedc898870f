#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzz target (or those named) for a
# bounded time on its seed corpus: scripts/fuzz.sh [SECONDS] [TARGET...].
# What a run learns is kept in build/fuzz/corpus/TARGET, so a later run goes
# on from there; the seeds under fuzz/corpus are never changed. A finding
# is written to build/fuzz/findings/ and ends the script with its status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
mkdir -p build/fuzz/findings
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  # Lines longer than one 4096-byte line message and whole table files
  # need inputs longer than libFuzzer's default.
  build/fuzz/fuzz/"${t}_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$t-" \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" 2>"build/fuzz/$t.log" ||
    { tail -n 40 "build/fuzz/$t.log" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "build/fuzz/$t.log" | tail -n 2
done
