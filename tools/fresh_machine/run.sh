#!/usr/bin/env bash
# The README's commands on a fresh Debian 12 machine: a minimal root made by
# mmdebstrap (essential packages and apt, the one-line sources.list it
# writes), a clean clone of this checkout's HEAD in it as /work/cda with
# ../shared beside it, and the command lines run there in turn, each in the
# clone's folder (default: ./run demo, then CI=true ./run test). Each run
# makes a root of its own and removes it on every way out: success, failure,
# interrupt (INT, TERM, HUP) or timeout. Prints the time of each phase.
#   tools/fresh_machine/run.sh [--timeout MINUTES] [COMMAND...]
# Needs root and mmdebstrap (./run fresh-machine installs it). The root goes
# under $CDA_FRESH_ROOT_DIR (default: this checkout's build/fresh-machine/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)

timeout_minutes=45
if [ "${1:-}" = --timeout ]; then
    timeout_minutes=$2
    shift 2
fi
commands=("$@")
((${#commands[@]})) || commands=("./run demo" "CI=true ./run test")

log() { printf '== fresh root: %s\n' "$*" >&2; }
fail() { log "$*"; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run.sh needs root (it makes a Debian root and mounts in it)"
command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing (./run fresh-machine installs it)"
unshare --mount --propagation private --pid --kill-child true 2>/dev/null ||
    fail "this machine gives no mount and PID namespaces (unshare --mount --pid failed)"

suite=bookworm
mirror=$("$checkout/tools/apt_sources/apt_sources.sh" mirror / "$suite") ||
    fail "this machine's apt names no mirror for $suite"
# How this machine reaches its mirror (proxies, the Release files' date
# checks), given to the root's apt as well.
aptopts=()
while IFS= read -r option; do
    aptopts+=("--aptopt=$option")
done < <(apt-config dump | grep -E '^Acquire::([^ ]*::)?(Proxy|Check-Valid-Until|Check-Date)[^ ]* ' || true)

parent=${CDA_FRESH_ROOT_DIR:-$checkout/build/fresh-machine}
mkdir -p "$parent"
work=$(mktemp -d "$parent/root.XXXXXX")
root=$work/root
deadline=$((SECONDS + timeout_minutes * 60))
phases=()
child=

# Mounts under the root as this machine sees them (none, once the
# namespaces of the phases have ended).
mounts_under_root() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

clean_up() {
    local status=$? start=$SECONDS m
    trap '' INT TERM HUP
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
        phases+=("$running: $((SECONDS - running_since)) s, stopped")
    fi
    for m in $(mounts_under_root); do
        umount "$m" 2>/dev/null || umount -l "$m"
    done
    if [ -n "$(mounts_under_root)" ]; then
        log "still mounted under $root, not removed: $(mounts_under_root | xargs)"
        exit 1
    fi
    rm -rf --one-file-system "$work" || log "$work could not be removed entirely"
    phases+=("removing the root: $((SECONDS - start)) s")
    log "phases:"
    printf '   %s\n' "${phases[@]}" >&2
    exit "$status"
}
trap clean_up EXIT
trap 'log "interrupted"; exit 130' INT
trap 'log "terminated"; exit 143' TERM
trap 'log "hung up"; exit 129' HUP

# Runs one phase in the background (so that a signal is seen at once), in
# namespaces of its own that end with it, within what is left of the time.
phase() {
    local name=$1 start=$SECONDS left status=0
    shift
    left=$((deadline - SECONDS))
    ((left > 0)) || fail "timed out (${timeout_minutes} min) before $name"
    running=$name running_since=$start
    timeout -s TERM "$left" unshare --mount --propagation private --pid --kill-child "$@" &
    child=$!
    wait "$child" || status=$?
    child=
    phases+=("$name: $((SECONDS - start)) s")
    if [ "$status" -eq 124 ]; then
        fail "$name timed out (the whole run may take ${timeout_minutes} min)"
    fi
    [ "$status" -eq 0 ] || fail "$name failed (exit status $status)"
}

log "making a minimal Debian 12 root in $root (mmdebstrap --variant=apt $suite, from $mirror)"
phase "mmdebstrap" mmdebstrap --quiet --variant=apt "${aptopts[@]}" "$suite" "$root" "$mirror"
parts=$(ls -A "$root/etc/apt/sources.list.d" | xargs)
log "the root's apt sources: sources.list: $(grep -v '^#' "$root/etc/apt/sources.list" | paste -sd ';'); sources.list.d: ${parts:-empty}"

start=$SECONDS
if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
    log "the checkout has uncommitted changes: the root gets its HEAD, $(git -C "$checkout" rev-parse --short HEAD), without them"
fi
mkdir -p "$root/work"
git clone -q --no-checkout "$checkout" "$root/work/cda"
git -C "$root/work/cda" checkout -q --detach "$(git -C "$checkout" rev-parse HEAD)"
log "cloned $(git -C "$root/work/cda" log -1 --format='%h %s') into /work/cda"
phases+=("cloning the checkout: $((SECONDS - start)) s")

for command in "${commands[@]}"; do
    phase "$command" "$here/in_root.sh" "$root" "$checkout/../shared" "$command"
done
log "every command passed"
