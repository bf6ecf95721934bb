#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless,
# stage by stage (each a preset of CMakePresets.json):
#   layout      the C++ sources as scripts/format.sh lays them out
#   dev         unit, end-to-end (the real program under Xvfb), page (a real
#               browser) and updater tests, warnings as errors
#   asan-ubsan  the unit, updater and end-to-end tests again, built with
#               AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz        the fuzzers from their seed corpus (clang and libFuzzer)
#   windows     the Windows services: mingw-w64 build under Wine
# A stage runs whatever an earlier one found; the command fails if any did.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test

jobs=$(nproc)
status=0
failed=()

stage() {
  local name=$1 started=$SECONDS
  shift
  echo "==== $name"
  if "$@"; then
    echo "==== $name passed in $((SECONDS - started)) s"
  else
    echo "==== $name FAILED after $((SECONDS - started)) s"
    failed+=("$name")
    status=1
  fi
}

preset() {
  cmake --preset "$1" >/dev/null &&
    cmake --build --preset "$1" &&
    ctest --preset "$1" -j "$jobs"
}

stage layout bash scripts/format.sh --check
stage dev preset dev
stage asan-ubsan preset asan-ubsan
stage fuzz preset fuzz
stage windows bash scripts/test-windows.sh

((status == 0)) || echo "Failed stages: ${failed[*]}"
exit $status
