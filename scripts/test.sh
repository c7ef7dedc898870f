#!/usr/bin/env bash
# Builds the tree with one preset (default unless named) and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" </dev/null
