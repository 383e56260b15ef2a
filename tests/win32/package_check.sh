#!/bin/sh
# The Windows package as a user gets it: the zip that ./run package win32
# writes, unpacked into an empty folder, its SHA256SUMS checked, and the demo
# disc ripped with --format flac by the unpacked cdaconv.exe (nothing of the
# build tree on its path) through the emulated drive, its folder without
# track files, and from its image named with -d. The files must equal
# the Linux build's rip of the same image: the STREAMINFO MD5 of the PCM
# tracks, the channels of the DTS track and the tags.
#   package_check.sh STATE BUILD
# STATE is the emulated drive's folder, with the demo disc and the Linux
# references in STATE/demo (demo_disc_references.sh).
set -eu
state=$1
build=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zip=$("$root/tools/package/package.sh" win32 "$build" "$work/dist")
mkdir "$work/user"
(cd "$work/user" && unzip -q "$zip")
top=$(ls -d "$work"/user/cda-*-win32)
(cd "$top" && sha256sum --quiet -c SHA256SUMS)
for f in cda.plg cdaconv.exe avcodec-52.dll avformat-52.dll README.txt licences/COPYING \
         licences/libdca-COPYING licences/libFLAC-COPYING.Xiph licences/libdiscid-COPYING; do
    [ -f "$top/$f" ] || { echo "the package has no $f"; exit 1; }
done

# D:'s folder holds the track files of the disc a test put in last (a disc
# with a data track or fewer tracks shows fewer): the demo disc goes in by the
# demo test's own insert, which writes its three track files.
"$root/tools/wine/run-wine-cd-drive" "$state" "$build/test_emulated_drive_demo.exe" \
    --gtest_filter=emulated_drive_demo_disc.dts_track_copied_is_the_image_bytes >"$work/insert" 2>&1 ||
    { echo "the demo disc did not go in:"; cat "$work/insert"; exit 1; }
printf 'cda-emulated-drive\ncue demo/demo.cue\n' >"$state/drive"
# A drive whose folder shows no track files: --all rips the tracks of the
# table of contents all the same.
rm -f "$state"/root/*.cda
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# The drive, and the demo disc's image named with -d.
mkdir "$work/rip" "$work/image-rip"
"$root/tools/wine/run-wine-cd-drive" "$state" "$top/cdaconv.exe" -q --all D: \
    "$(windows_path "$work/rip")" --format flac >"$work/out" 2>&1 ||
    { echo "the unpacked cdaconv.exe failed on the drive:"; cat "$work/out"; exit 1; }
"$root/tools/wine/run-wine-cd-drive" "$state" "$top/cdaconv.exe" -q -d "$(windows_path "$state/demo/demo.cue")" \
    --all "$(windows_path "$work/image-rip")" --format flac >"$work/out" 2>&1 ||
    { echo "the unpacked cdaconv.exe failed on the image:"; cat "$work/out"; exit 1; }

linux=$state/demo/linux-flac
status=0
for rip in "$work/rip" "$work/image-rip"; do
    for n in 01 02 03; do
        got=$rip/Track$n.flac want=$linux/Track$n.flac
        [ -f "$got" ] || { echo "no $got"; status=1; continue; }
        if [ "$n" != 02 ]; then
            [ "$(metaflac --show-md5sum "$got")" = "$(metaflac --show-md5sum "$want")" ] ||
                { echo "$got: audio MD5 differs from the Linux build's"; status=1; }
        fi
        [ "$(metaflac --show-channels "$got")" = "$(metaflac --show-channels "$want")" ] ||
            { echo "$got: channels differ from the Linux build's"; status=1; }
        # MUSICBRAINZ_DISCID among them.
        metaflac --export-tags-to=- "$got" >"$work/got.tags"
        metaflac --export-tags-to=- "$want" >"$work/want.tags"
        grep -q '^MUSICBRAINZ_DISCID=.' "$work/want.tags" || { echo "Track$n.flac: the Linux rip has no MusicBrainz id"; status=1; }
        diff "$work/want.tags" "$work/got.tags" || { echo "$got: tags differ from the Linux build's"; status=1; }
    done
done
[ "$status" = 0 ] && echo "$(basename "$zip"): unpacked, checked and ripped the demo disc and its image as the Linux build does"
exit "$status"
