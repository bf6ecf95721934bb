#!/usr/bin/env bash
# Installs what this project needs from Debian's packages (run as root).
#   install-deps.sh          build and run the program
#   install-deps.sh --test   also everything the tests need
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config python3 minisign ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libsodium-dev libcurl4-openssl-dev libzip-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev
  fonts-dejavu-core xdg-utils
)
test_packages=(
  xvfb xauth openbox xdotool x11-utils imagemagick dbus-x11 libglib2.0-bin
  chromium
  clang-format clang-16 libclang-rt-16-dev
  g++-mingw-w64-x86-64-posix wine64 wine
  libz-mingw-w64-dev dpkg-dev autoconf automake libtool
)

wanted=("${build_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  wanted+=("${test_packages[@]}")
  # The machine may bring its own Node.js with npm; Debian's is used only where it does not.
  command -v npm >/dev/null || wanted+=(nodejs npm)
fi

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
