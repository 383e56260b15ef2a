#!/usr/bin/env bash
# A machine's apt sources, read in both of their forms: deb822 stanzas in
# etc/apt/sources.list.d/*.sources and one-line entries in
# etc/apt/sources.list and etc/apt/sources.list.d/*.list, under ROOT.
#   apt_sources.sh deb-src ROOT   when ROOT's apt has no deb-src entry, write
#                                 one beside each deb entry (a copy of it as
#                                 deb-src, in the entry's own form) and say so
#                                 in one line; else write nothing
#   apt_sources.sh mirror ROOT SUITE
#                                 the URI of ROOT's first deb entry for SUITE
set -euo pipefail

# The entries as "TYPE URI SUITE" lines, one per type, URI and suite, of every
# enabled entry of either form. Comment lines, disabled stanzas and files of
# other names (*.disabled, *.save) are no entries, as apt reads them.
entries() {
    local root=$1 f
    local one_line=("$root/etc/apt/sources.list") deb822=()
    for f in "$root"/etc/apt/sources.list.d/*.list; do one_line+=("$f"); done
    for f in "$root"/etc/apt/sources.list.d/*.sources; do deb822+=("$f"); done
    for f in "${one_line[@]}"; do
        [ -f "$f" ] || continue
        # TYPE [options] URI SUITE COMPONENT...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" |
            awk '$1 == "deb" || $1 == "deb-src" { print $1, $2, $3 }'
    done
    for f in "${deb822[@]}"; do
        [ -f "$f" ] || continue
        awk '
            function flush(   i, j, k) {
                if (enabled != "no")
                    for (i = 1; i <= nt; i++) for (j = 1; j <= nu; j++) for (k = 1; k <= ns; k++)
                        print t[i], u[j], s[k]
                nt = nu = ns = 0; enabled = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { next }
            {
                field = tolower($1); sub(/:.*/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") nt = split(value, t)
                else if (field == "uris") nu = split(value, u)
                else if (field == "suites") ns = split(value, s)
                else if (field == "enabled") enabled = tolower(value)
            }
            END { flush() }' "$f"
    done
}

# deb-src copies of the deb entries: the one-line ones into
# cda-deb-src.list, the deb822 stanzas into cda-deb-src.sources.
cmd_deb_src() {
    local root=$1 dir=$1/etc/apt/sources.list.d f written=()
    if entries "$root" | awk '$1 == "deb-src" { found = 1 } END { exit !found }'; then
        return 0
    fi
    mkdir -p "$dir"
    local list=$dir/cda-deb-src.list sources=$dir/cda-deb-src.sources
    local one_line=("$root/etc/apt/sources.list") deb822=()
    for f in "$dir"/*.list; do [ "$f" = "$list" ] || one_line+=("$f"); done
    for f in "$dir"/*.sources; do [ "$f" = "$sources" ] || deb822+=("$f"); done
    for f in "${one_line[@]}"; do
        [ -f "$f" ] || continue
        sed -n -E 's/^[ \t]*deb([ \t])/deb-src\1/p' "$f"
    done >"$list.new"
    for f in "${deb822[@]}"; do
        [ -f "$f" ] || continue
        # Each enabled stanza whose types include deb, its types replaced.
        awk '
            function flush() {
                if (deb && enabled != "no") { printf "%s%s", sep, stanza; sep = "\n" }
                stanza = ""; deb = 0; enabled = ""
            }
            /^[ \t]*$/ { flush(); next }
            {
                line = $0
                field = tolower($1); sub(/:.*/, "", field)
                if (field == "types") {
                    value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                    n = split(value, t)
                    for (i = 1; i <= n; i++) if (t[i] == "deb") deb = 1
                    line = "Types: deb-src"
                } else if (field == "enabled") {
                    enabled = tolower($0); sub(/^[^:]*:[ \t]*/, "", enabled)
                }
                stanza = stanza line "\n"
            }
            END { flush() }' "$f"
    done >"$sources.new"
    local out
    for out in "$list" "$sources"; do
        if [ -s "$out.new" ]; then
            mv "$out.new" "$out"
            written+=("${out#"$root"/}")
        else
            rm -f "$out.new"
        fi
    done
    ((${#written[@]})) || { echo "no deb entry under $root/etc/apt to derive deb-src entries from" >&2; return 1; }
    echo "enabled deb-src entries, copies of the deb entries: ${written[*]}"
}

cmd_mirror() {
    local root=$1 suite=$2 uri
    uri=$(entries "$root" | awk -v suite="$suite" '!found && $1 == "deb" && $3 == suite { print $2; found = 1 }')
    [ -n "$uri" ] || { echo "no deb entry for $suite under $root/etc/apt" >&2; return 1; }
    echo "$uri"
}

case "${1:-}" in
    deb-src) [ $# -eq 2 ] || exec "$0"; cmd_deb_src "$2" ;;
    mirror) [ $# -eq 3 ] || exec "$0"; cmd_mirror "$2" "$3" ;;
    *) sed -n '5,10s/^#//p' "$0" >&2; exit 2 ;;
esac
