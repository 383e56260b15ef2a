#!/bin/sh
# Ctrl-C at the terminal while cdaconv.exe converts under wine, which turns
# the terminal's SIGINT into the console's Ctrl-C event: the run exits with
# 130 and leaves neither its output nor the hidden temporary file.
#   console_interrupt.sh STATE CDACONV_EXE
# STATE is the emulated drive's folder (tools/wine/run-wine-cd-drive), with
# the demo disc in STATE/demo.
set -eu
state=$1
exe=$2
wrapper=$(cd "$(dirname "$0")/../../tools/wine" && pwd)/run-wine-cd-drive
out=$state/interrupt-out
rm -rf "$out"
mkdir -p "$out"
# Slow reads: the conversion takes several seconds.
printf 'cda-emulated-drive\ncue demo/demo.cue\ndelay-ms 20\n' >"$state/drive"
"$wrapper" "$state" "$exe" -q 'D:\Track01.cda' "Z:$(printf %s "$out" | tr / '\\')\\out.wav" 2>"$out.err" &
pid=$!
tries=0
until ls -A "$out" | grep -q '\.part$'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "no temporary file appeared"
        kill "$pid"
        exit 1
    fi
    sleep 0.1
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
left=$(ls -A "$out")
rm -rf "$out"
[ "$status" = 130 ] || { echo "exit status $status, expected 130:"; cat "$out.err"; exit 1; }
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
rm -f "$out.err"
echo "interrupted: exit 130, nothing left behind"
