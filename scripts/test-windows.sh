#!/usr/bin/env bash
# Builds the Windows services with mingw-w64 and runs their tests under Wine,
# in a scratch HOME and Wine prefix. Needs scripts/install-deps.sh --test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
toolchain=$root/cmake/mingw-w64.cmake

# GoogleTest for mingw-w64, from Debian's sources.
googletest=$out/googletest
if [[ ! -f $googletest/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$googletest" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/googletest-build"
  cmake --install "$out/googletest-build" >/dev/null
fi

# The mingw preset builds in $out/build against that GoogleTest.
cmake --preset mingw >/dev/null
cmake --build --preset mingw

# A new prefix for every run: no state from an earlier one.
scratch=$out/wine
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/prefix"
export HOME=$scratch/home
export WINEPREFIX=$scratch/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's helpers keep inherited output open: send it to files.
wine wineboot --init >"$scratch/wineboot.log" 2>&1
# Hidden windows work without a display.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$scratch/reg.log" 2>&1

# The tests share the prefix, so they run one at a time.
ctest --preset mingw
