#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing. Run as root
# on Debian; elsewhere it only checks and says what is missing.
# `setup.sh fuzz` does the same for the fuzz preset (clang and libFuzzer).
set -euo pipefail
# binutils brings gold, which a release build links wexec with (see
# src/CMakeLists.txt).
packages=(g++ binutils cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev gnucobol3 libcob4-dev python3 man-db groff-base pkgconf
          nlohmann-json3-dev)
if [ "${1:-}" = fuzz ]; then
  packages=(clang libclang-rt-dev cmake ninja-build)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node and npm run the protocol adapter's tests; a node from elsewhere that
# brings its own npm serves as well as Debian's.
if [ "${1:-}" != fuzz ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "missing packages: ${missing[*]} (install them, or run this as root)" >&2
    exit 1
  fi
fi

# The DAP client that drives the adapter's tests, from the npm registry into
# tests/dap/node_modules, as package-lock.json pins it.
dap_tests="$(dirname "$0")/../tests/dap"
if [ "${1:-}" != fuzz ] &&
   [ ! -f "$dap_tests/node_modules/@vscode/debugadapter-testsupport/package.json" ]; then
  (cd "$dap_tests" && npm ci --no-audit --no-fund --loglevel=error </dev/null)
fi
