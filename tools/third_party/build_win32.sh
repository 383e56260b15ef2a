#!/usr/bin/env bash
# Builds a library of a Debian source package for the win32 preset: its own
# CMake build, or where that does not fit the project's build of it in
# tools/third_party/NAME/CMakeLists.txt (given the package's folder as
# CDA_SOURCE_PACKAGE_DIR), cross-compiled with the project's mingw-w64
# toolchain file and the preset's build type, static, installed into PREFIX
# (lib/, include/ and lib/pkgconfig/, where the win32 preset's pkg-config
# looks).
#   build_win32.sh NAME SOURCE PREFIX [CMAKE-ARGS...]
# A second run with the same source, arguments and build files does nothing.
set -euo pipefail

name=$1 src=$2 prefix=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
toolchain=$root/cmake/toolchain-mingw32.cmake
jobs=${CDA_JOBS:-$(nproc 2>/dev/null || echo 2)}
((jobs > 8)) && jobs=8

log() { printf '== %s (win32): %s\n' "$name" "$*" >&2; }

[ -d "$src" ] || { echo "$name: no unpacked source package at $src" >&2; exit 1; }
src=$(cd "$src" && pwd)
project=$src
if [ -f "$here/$name/CMakeLists.txt" ]; then
    project=$here/$name
    set -- "-DCDA_SOURCE_PACKAGE_DIR=$src" "$@"
fi
[ -f "$project/CMakeLists.txt" ] || { echo "$name: no CMake build in $project" >&2; exit 1; }
key="$src $* $(cat "$here/build_win32.sh" "$toolchain" | sha256sum | cut -d' ' -f1)"
[ "$project" = "$src" ] || key="$key $(sha256sum <"$project/CMakeLists.txt" | cut -d' ' -f1)"
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
stamp=$prefix/.built
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    exit 0
fi
work=$prefix/build
rm -rf "$work" "$prefix/lib" "$prefix/include" "$stamp"
log "building from $(basename "$src") into ${prefix#"$root"/}"
cmake -S "$project" -B "$work" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_SHARED_LIBS=OFF "$@" >"$prefix/configure.log" 2>&1 ||
    { tail -n 40 "$prefix/configure.log" >&2; exit 1; }
cmake --build "$work" -j "$jobs" >"$prefix/build.log" 2>&1 ||
    { tail -n 40 "$prefix/build.log" >&2; exit 1; }
cmake --install "$work" >"$prefix/install.log" 2>&1 ||
    { tail -n 40 "$prefix/install.log" >&2; exit 1; }
echo "$key" >"$stamp"
