#!/bin/sh
# The options of the command line against cdaconv(1). The command line's are
# the option words of its source ("--offset", "-d", ...: every string that is
# a whole option name); the page's are the words its entries begin with (the
# first word of the line after each .TP, in MODES and OPTIONS). Each list
# must hold the other, so an option added, renamed or dropped on one side
# only fails here.
#   manual_page_options.sh CLI_SOURCE_DIR MANPAGE
set -eu
cli=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat "$cli"/*.cpp "$cli"/*.h 2>/dev/null |
    grep -o '"--*[a-z][a-z0-9-]*"' | tr -d '"' | LC_ALL=C sort -u >"$work/cli"
[ -s "$work/cli" ] || { echo "no option names found in $cli"; exit 1; }

# The word an entry begins with: ".B \-\-copy", ".BI \-ss \" TIME\"",
# ".BR \-h \", \" \-\-help" (both names), roff's \- read as -.
awk '/^\.SH/ { on = ($2 == "MODES" || $2 == "OPTIONS") } on && after_tp { print } { after_tp = /^\.TP/ }' "$page" |
    sed 's/\\-/-/g' | grep -o -- '--*[a-z][a-z0-9-]*' | LC_ALL=C sort -u >"$work/page"

status=0
missing=$(LC_ALL=C comm -23 "$work/cli" "$work/page")
[ -z "$missing" ] || { echo "options the command line takes that $page does not list:"; echo "$missing"; status=1; }
extra=$(LC_ALL=C comm -13 "$work/cli" "$work/page")
[ -z "$extra" ] || { echo "options $page lists that the command line does not take:"; echo "$extra"; status=1; }
[ "$status" = 0 ] && echo "$(wc -l <"$work/cli") options, each in $page"
exit "$status"
