#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# unit, end-to-end (the real program under Xvfb), pages (a real browser), and
# the Windows services (mingw-w64 build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test

jobs=$(nproc)
status=0

# The test build talks to the demo service on loopback.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFWH_SERVICE_ORIGIN=http://127.0.0.1:47631 -DFWH_AUTOMATION=ON >/dev/null
cmake --build build/test
(cd build/test && ctest --output-on-failure -j "$jobs") || status=1

if [[ -f cmake/mingw-w64.cmake ]]; then
  bash scripts/test-windows.sh || status=1
fi

exit $status
