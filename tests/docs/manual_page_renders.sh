#!/bin/sh
# cdaconv(1) through groff's man macros with every warning on: any line
# groff writes on standard error, or a failed run, fails the test.
#   manual_page_renders.sh MANPAGE
set -eu
page=$1
warnings=$(groff -man -ww -z "$page" 2>&1) || { printf '%s\n' "$warnings"; echo "groff failed on $page"; exit 1; }
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    echo "groff warns on $page"
    exit 1
fi
