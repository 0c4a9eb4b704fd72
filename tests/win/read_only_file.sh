#!/bin/sh
# read_only_file.sh make|remove DIR
# A folder DIR holding "flash.swf" with the text "old", made immutable so that even a process
# running as root cannot write it: the read-only movie file of the package reader's tests where
# the read-only mark alone does not stop root. Where that is not allowed the file stays
# writable and the test skips itself.
case "$1" in
  make)
    mkdir -p "$2"
    chattr -i "$2/flash.swf" 2>/dev/null
    printf old > "$2/flash.swf"
    chattr +i "$2/flash.swf" 2>/dev/null
    ;;
  remove)
    chattr -i "$2/flash.swf" 2>/dev/null
    rm -rf "$2"
    ;;
esac
exit 0
