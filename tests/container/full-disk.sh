#!/usr/bin/env bash
# Runs the full-disk tests on a 64 KiB tmpfs of their own. Mounting needs
# root; where it is refused the test is reported as skipped (exit 77).
set -u
emulator=$1
exe=$2
dir=$(mktemp -d /tmp/zel-fulldisk.XXXXXX)
cleanup() {
  mountpoint -q "$dir" && umount "$dir"
  rmdir "$dir"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k,mode=0777 tmpfs "$dir" 2>/dev/null; then
  echo "SKIPPED: cannot mount a small tmpfs here (needs root); full-disk tests not run"
  exit 77
fi
ZEL_FULL_DISK_DIR=$dir "$emulator" "$exe"
