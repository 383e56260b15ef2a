#!/usr/bin/env bash
# Runs command lines in the checkout /work/cda of a Debian root, as root on
# a machine of its own would: with /proc, /sys, /dev (and /dev/pts) and a new
# /dev/shm mounted in it, and the host's ../shared bound read-only beside the
# checkout. run.sh starts it in mount and PID namespaces of its own, so
# whatever it leaves running or mounted ends with it.
#   in_root.sh ROOT SHARED COMMAND...
set -euo pipefail
root=$1 shared=$2
shift 2

log() { printf '== fresh root: %s\n' "$*" >&2; }

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    mounted=()
}
trap unmount_all EXIT

# mount [OPTIONS] SOURCE TARGET, TARGET relative to the root.
mount_in() {
    local target=$root${*: -1}
    mkdir -p "$target"
    mount "${@:1:$#-1}" "$target"
    mounted+=("$target")
}

mount_in -t proc proc /proc
mount_in --bind /sys /sys
mount_in --bind /dev /dev
mount_in --bind /dev/pts /dev/pts
mount_in -t tmpfs -o mode=1777,nosuid,nodev shm /dev/shm
if [ -d "$shared" ]; then
    mount_in --bind "$shared" /work/shared
    mount -o remount,bind,ro "$root/work/shared"
else
    log "no $shared on this machine: the checkout has no ../shared"
fi

for command in "$@"; do
    log "$command"
    start=$SECONDS
    status=0
    chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${http_proxy:+http_proxy="$http_proxy"} ${https_proxy:+https_proxy="$https_proxy"} \
        /bin/bash -c "cd /work/cda && $command" || status=$?
    log "$command: $((SECONDS - start)) s, exit status $status"
    [ "$status" -eq 0 ] || exit "$status"
done
