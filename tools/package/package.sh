#!/usr/bin/env bash
# The packages a user downloads, from a finished build of one preset:
#   package.sh win32 BUILD DIST    DIST/cda-VERSION-win32.zip
#   package.sh linux BUILD DIST    DIST/cda-VERSION-linux-ARCH.tar.gz
# VERSION is what the build's cdaconv --version prints. Prints the package's
# path. The licence texts come from the source packages the build compiled
# (win32) and the repository's COPYING.
set -euo pipefail

target=$1 build=$2 dist=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$build" && pwd)
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

newest() { compgen -G "$root/build/third_party/$1" | sort -r | head -n 1; }

case $target in
win32)
    version=$("$root/tools/wine/run-wine" "$build/cdaconv.exe" --version 2>/dev/null | tr -d '\r' | awk '{print $2}')
    name=cda-$version-win32
    ;;
linux)
    version=$("$build/cdaconv" --version | awk '{print $2}')
    name=cda-$version-linux-$(uname -m)
    ;;
*) echo "package.sh: no package for $target (win32 or linux)" >&2; exit 2 ;;
esac
[ -n "$version" ] || { echo "package.sh: $build's cdaconv gives no --version" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top"
readme() { sed "s/@VERSION@/$version/g" "$here/README-$target.txt" | { [ "$target" = win32 ] && sed 's/$/\r/' || cat; }; }

case $target in
win32)
    cp "$build/cda.plg" "$build/cdaconv.exe" "$build/avcodec-52.dll" "$build/avformat-52.dll" "$top/"
    # Without the debugging sections of the RelWithDebInfo build.
    i686-w64-mingw32-strip "$top"/*.exe "$top"/*.dll "$top"/*.plg
    readme >"$top/README.txt"
    mkdir "$top/licences"
    cp "$root/COPYING" "$top/licences/COPYING"
    cp "$(newest 'libdca-*/COPYING')" "$top/licences/libdca-COPYING"
    cp "$(newest 'flac-*/COPYING.Xiph')" "$top/licences/libFLAC-COPYING.Xiph"
    cp "$(newest 'libdiscid-*/COPYING')" "$top/licences/libdiscid-COPYING"
    (cd "$top" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
    out=$dist/$name.zip
    rm -f "$out"
    (cd "$stage" && zip -q -X -r "$out" "$name")
    ;;
linux)
    DESTDIR=$top cmake --install "$build" --prefix / --strip >/dev/null
    mkdir -p "$top/share/doc/cda"
    cp "$root/COPYING" "$top/share/doc/cda/COPYING"
    readme >"$top/README.txt"
    (cd "$top" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
    out=$dist/$name.tar.gz
    tar -C "$stage" --owner=0 --group=0 -czf "$out" "$name"
    ;;
esac
echo "$out"
