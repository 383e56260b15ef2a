#!/usr/bin/env bash
# Builds the real generation-52 framework (FFmpeg libavformat 52.31.1,
# libavcodec 52.21.0, libavutil 50.0.0) from its source archive, for the tests
# that load cda.plg into it. Nothing of it is installed or used by the
# project's own programs.
#   build.sh TARGET ARCHIVE OUT      TARGET: linux or win32
# OUT/lib (linux) or OUT/bin (win32) then holds the three libraries under the
# names cda.plg links:
#   linux  libavutil.so.50, avcodec-52.so, avformat-52.so (sonames alike)
#   win32  avutil-50.dll, avcodec-52.dll, avformat-52.dll, the last with
#          av_new_packet, av_new_stream, av_register_input_format and
#          url_fseek at the converter's ordinals 22, 23, 36 and 242
# A second run with the same archive and this same script does nothing.
set -euo pipefail

target=$1 archive=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
jobs=${CDA_JOBS:-$(nproc 2>/dev/null || echo 2)}
((jobs > 8)) && jobs=8

log() { printf '== real framework (%s): %s\n' "$target" "$*" >&2; }

[ -f "$archive" ] || { echo "no archive at $archive" >&2; exit 1; }
key="$(sha256sum <"$archive" | cut -d' ' -f1) $(cat "$here"/build.sh "$here"/ordinals.txt | sha256sum | cut -d' ' -f1)"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stamp=$out/.built
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    exit 0
fi
src=$out/src
rm -rf "$src" "$out/lib" "$out/bin" "$stamp"
mkdir -p "$src"
log "unpacking $(basename "$archive")"
tar -xJf "$archive" -C "$src" --strip-components=1

# The tree is of 2009: today's gcc needs -fcommon, and its warnings are not
# ours. Assembly stays off (no yasm, no MMX inline code).
common=(--disable-ffmpeg --disable-ffplay --disable-ffserver --disable-network --disable-devices
        --disable-mmx --disable-yasm --disable-debug --extra-cflags="-fcommon -w")

cd "$src"
case $target in
linux)
    # DOS paths as the Windows build has them: a track path "D:\Track01.cda"
    # is a file, not a URL of a protocol named "D".
    log "configuring"
    ./configure "${common[@]}" --enable-shared --enable-static >configure.log 2>&1 ||
        { cat configure.log >&2; exit 1; }
    sed -i 's/^#define HAVE_DOS_PATHS 0$/#define HAVE_DOS_PATHS 1/' config.h
    grep -qx '#define HAVE_DOS_PATHS 1' config.h || { echo "HAVE_DOS_PATHS not set" >&2; exit 1; }
    log "building with $jobs jobs"
    make -j"$jobs" >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
    # Linked again from the same objects under the names cda.plg links, so
    # the plug-in and a host share one copy of each library.
    read -ra extralibs <<<"$(sed -n 's/^EXTRALIBS=//p' config.mak)"
    mkdir -p "$out/lib"
    cp libavutil/libavutil.so.50 "$out/lib/"
    cd "$out/lib"
    gcc -shared -Wl,-soname,avcodec-52.so -Wl,--no-undefined -o avcodec-52.so \
        -Wl,--whole-archive "$src/libavcodec/libavcodec.a" -Wl,--no-whole-archive \
        libavutil.so.50 "${extralibs[@]}" -Wl,-rpath,'$ORIGIN'
    gcc -shared -Wl,-soname,avformat-52.so -Wl,--no-undefined -o avformat-52.so \
        -Wl,--whole-archive "$src/libavformat/libavformat.a" -Wl,--no-whole-archive \
        avcodec-52.so libavutil.so.50 "${extralibs[@]}" -Wl,-rpath,'$ORIGIN'
    for lib in libavutil.so.50 avcodec-52.so avformat-52.so; do
        readelf -d "$lib" | grep -q "Library soname: \[$lib\]" || { echo "$lib: wrong soname" >&2; exit 1; }
    done
    ;;
win32)
    # The libraries carry the compiler's helpers themselves (no
    # libgcc_s_dw2-1.dll beside them). configure reads the old mingw.org runtime's version macros, which
    # mingw-w64 does not define: the check is skipped in this copy.
    sed -i 's/die "ERROR: MinGW runtime version must be >= 3.15."/true/' configure
    log "configuring"
    ./configure "${common[@]}" --enable-cross-compile --cross-prefix=i686-w64-mingw32- \
        --target-os=mingw32 --arch=x86_32 --enable-shared --disable-static \
        --extra-ldflags=-static-libgcc >configure.log 2>&1 ||
        { cat configure.log >&2; exit 1; }
    grep -qx '#define HAVE_DOS_PATHS 1' config.h || { echo "HAVE_DOS_PATHS not set" >&2; exit 1; }
    # SLIB_EXTRA_CMD would make MSVC import libraries.
    log "building with $jobs jobs"
    make -j"$jobs" SLIB_EXTRA_CMD= >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
    # The converter's format library numbers its exports itself: linked
    # again from a definition file with the plug-in's four at its ordinals
    # and the rest from 1000 up.
    def=$out/avformat-52-ordinals.def
    {
        echo "EXPORTS"
        sed -n 's/^\([a-z_0-9]*\) \([0-9]*\)$/    \1 @\2/p' "$here/ordinals.txt"
        sed -n 's/^    \([A-Za-z_][A-Za-z_0-9]*\)\( @[0-9]*\)\?\( DATA\)\?$/\1\3/p' libavformat/avformat-52.def |
            grep -v '^_nm__' | grep -vxF -f <(cut -d' ' -f1 "$here/ordinals.txt") |
            awk '{ printf "    %s @%d%s\n", $1, 1000 + NR, ($2 == "DATA" ? " DATA" : "") }'
    } >"$def"
    rm -f libavformat/avformat-52.dll
    make -j"$jobs" SLIB_EXTRA_CMD= libavformat/avformat-52.dll \
        SHFLAGS="-shared $def -Wl,--enable-runtime-pseudo-reloc -Wl,--enable-auto-image-base" \
        >relink.log 2>&1 || { cat relink.log >&2; exit 1; }
    mkdir -p "$out/bin"
    cp libavutil/avutil-50.dll libavcodec/avcodec-52.dll libavformat/avformat-52.dll "$out/bin/"
    # The build fails unless the ordinals are there. objdump numbers the
    # name table from the ordinal base.
    i686-w64-mingw32-objdump -p "$out/bin/avformat-52.dll" | awk '
        /Ordinal Base/ { base = $NF }
        /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
        names && /^$/ { names = 0 }
        names { gsub(/[][]/, " "); print $2, $1 + base }' >"$out/avformat-52-exports.txt"
    while read -r name ordinal; do
        grep -qx "$name $ordinal" "$out/avformat-52-exports.txt" ||
            { echo "avformat-52.dll: $name is not at ordinal $ordinal" >&2; rm -rf "$out/bin"; exit 1; }
    done <"$here/ordinals.txt"
    ;;
*)
    echo "unknown target $target" >&2; exit 2 ;;
esac

echo "$key" >"$stamp"
log "built into $out"
