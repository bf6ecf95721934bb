#!/usr/bin/env bash
# Builds the C libraries of the Windows build (libsodium, brotli, libzip,
# curl) for mingw-w64 from Debian's own source packages, with Debian's patches,
# into the prefix given as the only argument. Debian ships no mingw-w64 builds
# of them; zlib comes as its libz-mingw-w64-dev package. Nothing is built
# again while the prefix holds a build made by this version of the script.
set -euo pipefail
prefix=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
stamp=$prefix/.built-$(sha256sum "$here/windows-libraries.sh" | cut -c1-16)
[[ -f $stamp ]] && exit 0

host=x86_64-w64-mingw32
toolchain=$here/../cmake/mingw-w64.cmake
jobs=$(nproc)
work=$prefix-work
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work/sources.d" "$work/lists/partial"

# The source packages come from the places this machine takes its binary
# packages from: its own apt sources, read as deb-src.
for sources in /etc/apt/sources.list.d/*.sources; do
  [[ -f $sources ]] || continue
  sed 's/^Types:.*/Types: deb-src/' "$sources" >"$work/sources.d/$(basename "$sources")"
done
if [[ -f /etc/apt/sources.list ]]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/sources.d/machine.list"
fi
apt_options=(-o "Dir::Etc::sourcelist=/dev/null" -o "Dir::Etc::sourceparts=$work/sources.d"
             -o "Dir::State::Lists=$work/lists" -o "Debug::NoDropPrivs=true" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
fetch() {  # package -> its unpacked, patched source folder
  # An update's source may be listed before it can be fetched: then the release's.
  (cd "$work" && { apt-get "${apt_options[@]}" source -qq "$1" >"$work/$1.log" 2>&1 ||
                   apt-get "${apt_options[@]}" source -qq "$1/$release" >>"$work/$1.log" 2>&1; })
  find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1
}

cmake_build() {  # source folder, then its options
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-$host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >"$source/configure.log"
  cmake --build "$source/build-$host" -j "$jobs" >"$source/build.log"
  cmake --install "$source/build-$host" >/dev/null
}

sodium=$(fetch libsodium)
# Debian's source is the upstream tree without its generated configure script.
(cd "$sodium" && autoreconf -fi >autoreconf.log 2>&1 && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
   CC=$host-gcc-posix >configure.log && make -j "$jobs" >build.log && make install >/dev/null)

cmake_build "$(fetch brotli)" -DBROTLI_DISABLE_TESTS=ON

cmake_build "$(fetch libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

# HTTP and HTTPS only, with the system's TLS (Schannel) and trust store.
cmake_build "$(fetch curl)" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none \
  -DCURL_CA_PATH=none

rm -rf "$work"
touch "$stamp"
