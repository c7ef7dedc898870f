#!/usr/bin/env bash
# Runs one example COBOL program through qlaunch and the launcher, end to end:
# installs what the build needs when it is missing, builds the examples in the
# default preset (Ninja's [n/N] progress shows as it goes), runs the example
# and shows its output and return code.
#
# usage: bash scripts/run-example.sh [NAME [WORD...]]
#   hello [WORD...]  shows its command line, returns the number of its words
#                    (default words: one two three; run without the IDE link)
#   waitexe          runs a shell command with WAITEXE, returns its exit code 3
#   channel          a shared memory channel round trip with a child process
#   window           finds the window of window-owner, switches to it, posts it
#                    a message
#   thread           STARTTHREAD on wctrlthread (threads.lbr), then VKGETENV
#
# It reads nothing from standard input. Exits 0 when the example returned the
# code it promises, 1 otherwise, 2 for an unknown NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

name=${1:-hello}
[ $# -gt 0 ] && shift
build=build/default
case "$name" in
  hello)
    words=("$@")
    [ ${#words[@]} -gt 0 ] || words=(one two three)
    # --no-link: the example sees exactly these words on its command line
    # (with the IDE link, the launcher inserts its marker word after the first).
    command=(qlaunch --no-link hello "${words[@]}")
    expected=${#words[@]} ;;
  waitexe) command=(qlaunch waitexe); expected=3 ;;
  channel) command=(qlaunch channel); expected=0 ;;
  window)  command=(window-owner qlaunch window); expected=0 ;;
  thread)  command=(qlaunch --lib threads.lbr thread); expected=0 ;;
  *)
    sed -n '7,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2 ;;
esac

echo "== checking the packages the build needs"
if ! log=$(bash scripts/setup.sh 2>&1); then
  echo "$log" >&2
  echo "run-example: the packages could not be installed" >&2
  exit 1
fi
echo "== configuring the default preset"
cmake --preset default >/dev/null
echo "== building the examples in $build"
cmake --build --preset default --target examples

# The examples are found by name on QUENDAR_PATH, the launcher's programs and
# window-owner on PATH; QUENDAR_EXAMPLE_GREETING is what `thread` looks for.
export QUENDAR_PATH="$PWD/$build/examples${QUENDAR_PATH:+:$QUENDAR_PATH}"
export PATH="$PWD/$build/bin:$PWD/$build/examples:$PATH"
export QUENDAR_EXAMPLE_GREETING="${QUENDAR_EXAMPLE_GREETING:-hello there}"
echo "== ${command[*]}"
set +e
"${command[@]}"
rc=$?
set -e
echo "== return code: $rc"
if [ "$rc" -ne "$expected" ]; then
  echo "run-example: expected return code $expected" >&2
  exit 1
fi
