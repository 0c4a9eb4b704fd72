#!/bin/sh
# full_device.sh link|unlink DIR
# A folder DIR whose "flash.swf" leads to /dev/full, where every write fails for want of space:
# the full disk of the package reader's tests wherever a small file system cannot be mounted.
case "$1" in
  link)
    mkdir -p "$2"
    [ -e /dev/full ] && ln -sfn /dev/full "$2/flash.swf"
    ;;
  unlink)
    rm -f "$2/flash.swf"
    rmdir "$2" 2>/dev/null || true
    ;;
esac
exit 0
