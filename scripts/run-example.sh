#!/usr/bin/env bash
# The main job end to end: installs what the build needs when it is missing,
# builds the default preset, and runs the example COBOL program through
# qlaunch and the launcher, showing its output and its return code.
#
# It reads nothing from standard input. The build's own output is kept out
# of the way and shown only when a step fails. Exits 0 when the example ran
# and returned its code (the number of its words), 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs one step with its output in the log; shows the log when it fails.
quietly() {
  local what=$1
  shift
  echo "== $what"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "run-example: $what failed" >&2
    exit 1
  fi
}

quietly "checking the packages the build needs" bash scripts/setup.sh
quietly "configuring the default preset" cmake --preset default
quietly "building build/default" cmake --build --preset default

# --no-link: the example sees exactly these words on its command line (with
# the IDE link, the launcher inserts its marker word after the first one).
words=(one two three)
program=build/default/examples/hello
echo "== build/default/bin/qlaunch --no-link $program ${words[*]}"
set +e
build/default/bin/qlaunch --no-link "$program" "${words[@]}"
rc=$?
set -e
echo "== return code: $rc"
if [ "$rc" -ne "${#words[@]}" ]; then
  echo "run-example: expected return code ${#words[@]} (the number of words)" >&2
  exit 1
fi
