#!/bin/sh
# Regenerates src/startup/wexec.order, the order in which a release build
# lays out wexec's code and data: what the benchmark's launches run and touch
# in wexec, first, so that a launch faults in fewer of its pages. It runs the
# four launches of the launch benchmark (C and COBOL, linked and not) with
# wexec under valgrind: callgrind names the functions executed, lackey the
# data touched after start-up. Run it again after changes to what a launch
# does; a stale order only costs speed (the names it lacks are laid out
# anywhere, the names that have gone are ignored).
# usage: sh scripts/wexec-layout.sh [BUILD_DIR]   (default build/release;
# needs valgrind)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/release}"
command -v valgrind >/dev/null || { echo "wexec-layout: needs valgrind" >&2; exit 1; }
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target launch_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/desktop"
export QUENDAR_DESKTOP="$work/desktop" COB_LIBRARY_PATH="$build/bench/launch"
wexec="$build/bin/wexec"
# Each output file is named by the launch's number, so that the files are
# read in the order of the launches and the same runs give the same order.
for tool in callgrind lackey; do
  case $tool in
    callgrind) options="--tool=callgrind --demangle=no --callgrind-out-file=$work/callgrind.\$LAYOUT_LAUNCH" ;;
    lackey) options="--tool=lackey --trace-mem=yes --log-file=$work/lackey.\$LAYOUT_LAUNCH" ;;
  esac
  printf '#!/bin/sh\nexec valgrind %s %s "$@"\n' "$options" "$wexec" >"$work/run-$tool"
  chmod +x "$work/run-$tool"
  launch=0
  for program in trivial.so trivialcob.so; do
    for link in --no-link ""; do
      launch=$((launch + 1))
      # shellcheck disable=SC2086  # $link is one word or none
      LAYOUT_LAUNCH=$launch "$build/bin/qlaunch" --launcher "$work/run-$tool" $link \
        "$COB_LIBRARY_PATH/$program" >/dev/null
    done
  done
done
order="$root/src/startup/wexec.order"
python3 "$root/scripts/wexec_layout.py" "$wexec" "$work" >"$work/order"
mv "$work/order" "$order"
echo "wrote $order ($(wc -l <"$order") lines)"
