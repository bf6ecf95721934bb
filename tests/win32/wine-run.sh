#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest. Wine's helper processes keep
# the standard output they inherit open, so the program writes into files that
# are printed once it has ended; otherwise CTest would wait for the helpers.
set -u
if [[ -z "${WINEPREFIX:-}" ]]; then
  echo "wine-run.sh: no WINEPREFIX; run the tests through scripts/test-windows.sh" >&2
  exit 2
fi
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
wine "$@" >"$output" 2>"$errors" </dev/null
status=$?
cat "$output"
cat "$errors" >&2
exit $status
