#!/bin/sh
# tiny_disk.sh mount|unmount DIR
# A 64 KiB file system at DIR, for the test of a movie file that fills the disk. Where mounting
# is not allowed this does nothing, and that test skips itself.
case "$1" in
  mount)
    mkdir -p "$2"
    mountpoint -q "$2" || mount -t tmpfs -o size=64k flashscr-tiny-disk "$2" 2>/dev/null || true
    ;;
  unmount)
    if mountpoint -q "$2"; then umount "$2" || true; fi
    rmdir "$2" 2>/dev/null || true
    ;;
esac
exit 0
