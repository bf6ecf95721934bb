#!/usr/bin/env bash
# Lays out the project's C++ sources with clang-format and .clang-format.
#   format.sh          rewrite the files in place
#   format.sh --check  change nothing; list what is out of layout and fail
set -euo pipefail
cd "$(dirname "$0")/.."

# The layout is clang-format 14's (Debian 12's); other releases place a few
# constructs differently.
clang_format=${CLANG_FORMAT:-clang-format}
if ! "$clang_format" --version | grep -q "version 14\."; then
  echo "format.sh: $clang_format is not clang-format 14; set CLANG_FORMAT" >&2
  exit 2
fi

# Tracked files and new ones not yet added, never ignored ones (build trees).
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
  "$clang_format" --dry-run --Werror "${files[@]}"
else
  "$clang_format" -i "${files[@]}"
fi
