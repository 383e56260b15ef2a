#!/usr/bin/env bash
# tools/apt_sources/apt_sources.sh on machines' sources of both forms, each
# under a root folder of its own: the deb-src entries it writes are read back
# by apt itself (apt-get indextargets), which must then list a deb-src twin of
# every deb entry it lists, and no more.
#   apt_sources_test.sh APT_SOURCES_SH
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }

# apt's reading of ROOT's sources: "TYPE SITE SUITE COMPONENT" per index.
apt_targets() {
    mkdir -p "$1/lists/partial"
    apt-get -o Dir::Etc="$1/etc/apt" -o Dir::State::Lists="$1/lists" -o Debug::NoLocking=1 \
        indextargets --no-release-info --format '$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)' 2>"$1/apt.err" |
        sort -u
}

# A machine: ROOT, then FILE CONTENT pairs under ROOT/etc/apt.
machine() {
    local root=$work/$1
    shift
    mkdir -p "$root/etc/apt/sources.list.d"
    while (($#)); do
        printf '%s\n' "$2" >"$root/etc/apt/$1"
        shift 2
    done
}

# The machine's files under etc/apt, with their sums.
state() { (cd "$work/$1/etc/apt" && find . -type f | sort | xargs sha256sum); }

key=/usr/share/keyrings/archive-keyring.gpg
deb822_main="Types: deb
# the archive
URIs: http://archive.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $key

Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main contrib
Signed-By: $key"
deb822_off="Types: deb
URIs: http://other.example/repo
Suites: stable
Components: main
Enabled: no"
one_line="deb [signed-by=$key arch=amd64] http://security.example/debian-security bookworm-security main
# deb-src http://archive.example/debian bookworm main
deb http://archive.example/debian bookworm main contrib"

machine deb822 sources.list.d/debian.sources "$deb822_main" sources.list.d/other.sources "$deb822_off" \
    sources.list.d/third.list.disabled "deb http://third.example/repo stable main"
machine one_line sources.list "$one_line" sources.list.d/local.list "deb http://local.example/debian bookworm non-free"
machine both sources.list "$one_line" sources.list.d/debian.sources "$deb822_main"
machine deb822_has_src sources.list.d/debian.sources "${deb822_main/Types: deb/Types: deb deb-src}"
machine one_line_has_src sources.list "$one_line
deb-src http://archive.example/debian bookworm main"
machine nothing sources.list "# deb http://archive.example/debian bookworm main"

# case: what it writes; the mirror for bookworm
while read -r case written mirror; do
    root=$work/$case
    before=$(state "$case")
    status=0
    said=$("$script" deb-src "$root" 2>"$work/stderr") || status=$?
    files=$(cd "$root/etc/apt/sources.list.d" && compgen -G 'cda-*' | sort | xargs || true)
    if [ "$written" = error ]; then
        [ "$status" -ne 0 ] && [ -s "$work/stderr" ] || fail "no failure and its line (status $status)"
        [ "$(state "$case")" = "$before" ] || fail "files changed"
        continue
    fi
    [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr")"
    if [ "$written" = none ]; then
        [ -z "$said" ] || fail "said '$said' with deb-src entries present"
        [ "$(state "$case")" = "$before" ] || fail "files changed"
    else
        [ "$files" = "${written//,/ }" ] || fail "wrote '$files', not '${written//,/ }'"
        [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] && [[ $said == *cda-deb-src* ]] || fail "said '$said'"
        targets=$(apt_targets "$root")
        deb=$(sed -n 's/^deb //p' <<<"$targets")
        src=$(sed -n 's/^deb-src //p' <<<"$targets")
        [ -n "$deb" ] && [ "$deb" = "$src" ] ||
            fail "apt reads deb entries"$'\n'"$deb"$'\n'"but deb-src entries"$'\n'"$src"
        # Once: a second run finds them and writes nothing.
        after=$(state "$case")
        said=$("$script" deb-src "$root") || fail "second run failed"
        [ -z "$said" ] && [ "$(state "$case")" = "$after" ] || fail "second run wrote again: '$said'"
    fi
    got=$("$script" mirror "$root" bookworm 2>/dev/null || echo error)
    [ "$got" = "$mirror" ] || fail "mirror '$got', not '$mirror'"
done <<'EOF'
deb822 cda-deb-src.sources http://archive.example/debian
one_line cda-deb-src.list http://archive.example/debian
both cda-deb-src.list,cda-deb-src.sources http://archive.example/debian
deb822_has_src none http://archive.example/debian
one_line_has_src none http://archive.example/debian
nothing error error
EOF

# The entries disabled in the deb822 case stay without a twin.
case=deb822
! grep -qs 'other.example\|third.example' "$work/deb822/etc/apt/sources.list.d/cda-deb-src.sources" ||
    fail "a disabled entry got a deb-src twin"

((failures == 0)) || exit 1
echo "all cases passed"
