#!/bin/sh
# The demo disc and the references its rip under wine is checked against,
# made with the Linux build and ffmpeg:
#   demo_disc_references.sh LINUX_BUILD OUT
# OUT/demo.cue, OUT/demo.bin   the disc (cda_make_demo_disc)
# OUT/linux/TrackNN.wav        the Linux cdaconv's rip of every track (--all)
# OUT/linux-flac/TrackNN.flac  the same as FLAC files (--format flac)
# OUT/track02.ffmpeg.wav       ffmpeg's decoding of track 2's DTS bytes
set -eu
linux=$1
out=$2
for tool in cda_make_demo_disc cdaconv; do
    [ -x "$linux/$tool" ] || { echo "no $linux/$tool: build the linux preset first" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
"$linux/cda_make_demo_disc" "$out" >/dev/null
"$linux/cdaconv" -q -y --drive "D:=$out/demo.cue" --all D: "$out/linux"
"$linux/cdaconv" -q -y --drive "D:=$out/demo.cue" --all D: "$out/linux-flac" --format flac

# Track 2's sectors, from its INDEX 01 to track 3's.
sectors=$(awk '/INDEX 01/ { split($3, t, ":"); printf "%d ", (t[1] * 60 + t[2]) * 75 + t[3] }' "$out/demo.cue")
set -- $sectors
dd if="$out/demo.bin" of="$out/track02.dts" bs=2352 skip="$2" count=$(($3 - $2)) status=none
ffmpeg -hide_banner -loglevel error -nostdin -y -f dts -i "$out/track02.dts" -bitexact -c:a pcm_s16le \
    "$out/track02.ffmpeg.wav"
rm "$out/track02.dts"
