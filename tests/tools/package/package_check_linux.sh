#!/bin/sh
# The Linux tarball as a user gets it: written by tools/package/package.sh
# from BUILD, unpacked into an empty folder, its SHA256SUMS checked, and the
# demo disc ripped with --format flac by the unpacked bin/cdaconv, which must
# load nothing from the build tree. Its files must equal those of BUILD's own
# cdaconv: the STREAMINFO MD5 and the tags of every track.
#   package_check_linux.sh BUILD MAKE_DEMO_DISC
set -eu
build=$1
make_demo=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tarball=$("$root/tools/package/package.sh" linux "$build" "$work/dist")
mkdir "$work/user"
tar -C "$work/user" -xzf "$tarball"
top=$(ls -d "$work"/user/cda-*-linux-*)
(cd "$top" && sha256sum --quiet -c SHA256SUMS)
for f in bin/cdaconv lib/cdaconv/cdaconv lib/cdaconv/cda.plg README.txt share/doc/cda/COPYING share/man/man1/cdaconv.1; do
    [ -e "$top/$f" ] || { echo "the package has no $f"; exit 1; }
done
loaded=$(env -u LD_LIBRARY_PATH ldd "$top/lib/cdaconv/cdaconv" "$top/lib/cdaconv/cda.plg")
if printf '%s\n' "$loaded" | grep -F "$build" >/dev/null; then
    echo "the unpacked cdaconv loads from the build tree:"; printf '%s\n' "$loaded" | grep -F "$build"; exit 1
fi

"$make_demo" "$work/disc" >/dev/null
cd "$work"
env -u LD_LIBRARY_PATH "$top/bin/cdaconv" -q --drive "D:=$work/disc/demo.cue" --all D: "$work/rip" --format flac ||
    { echo "the unpacked cdaconv failed"; exit 1; }
"$build/cdaconv" -q --drive "D:=$work/disc/demo.cue" --all D: "$work/reference" --format flac

status=0
for want in "$work"/reference/*.flac; do
    n=$(basename "$want")
    got=$work/rip/$n
    [ -f "$got" ] || { echo "no $n"; status=1; continue; }
    [ "$(metaflac --show-md5sum "$got")" = "$(metaflac --show-md5sum "$want")" ] ||
        { echo "$n: audio MD5 differs from the build's rip"; status=1; }
    metaflac --export-tags-to=- "$want" >"$work/want.tags"
    metaflac --export-tags-to=- "$got" >"$work/got.tags"
    diff "$work/want.tags" "$work/got.tags" || { echo "$n: tags differ from the build's rip"; status=1; }
    grep -q '^MUSICBRAINZ_DISCID=.' "$work/got.tags" || { echo "$n: no MusicBrainz disc id"; status=1; }
done
[ "$status" = 0 ] && echo "$(basename "$tarball"): unpacked, checked and ripped the demo disc as the build does"
exit "$status"
