#!/usr/bin/env bash
# Builds the Windows program and every part of it with
# mingw-w64 and runs their tests under Wine, in a scratch HOME and Wine
# prefix. Needs scripts/install-deps.sh --test.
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

# The C libraries, from Debian's sources (kept while the script is unchanged).
bash scripts/windows-libraries.sh "$out/libraries"

# The page embedder runs on this machine while the program is built.
embedder=$out/host/fwh_embed_pages
if [[ ! -x $embedder || fernwhistle/tools/embed_pages.cpp -nt $embedder ]]; then
  mkdir -p "$out/host"
  g++ -std=c++23 -O2 fernwhistle/tools/embed_pages.cpp -o "$embedder" \
      $(pkg-config --cflags --libs libbrotlienc libsodium)
fi

# The mingw preset builds in $out/build with that GoogleTest, those libraries
# and that embedder.
cmake --preset mingw >/dev/null
cmake --build --preset mingw

# A new prefix for every run: no state from an earlier one.
scratch=$out/wine
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/prefix"
export HOME=$scratch/home
export WINEPREFIX=$scratch/prefix
# The tests that change machine-wide settings run only in this prefix.
export FWH_SCRATCH_WINE_PREFIX=$WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's helpers keep inherited output open: send it to files.
wine wineboot --init >"$scratch/wineboot.log" 2>&1
# The tests share the prefix, so they run one at a time. Most run in a session
# without a display driver, where no dialog (a failed shell launch shows one)
# can appear and wait for a click.
status=0
ctest --preset mingw -LE window_system || status=1

# The window shell's tests make real windows: the null driver gives them a
# screen without X. The session reads its driver when it starts, so it starts
# again with the setting.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$scratch/reg.log" 2>&1
wineserver -k
wineserver -w
wineserver -p
ctest --preset mingw -L window_system || status=1
exit $status
