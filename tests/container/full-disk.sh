#!/usr/bin/env bash
# Runs the full-disk tests on a tmpfs of their own, 64 KiB unless a size is
# given. Mounting needs root; where it is refused the test is reported as
# skipped (exit 77). Usage: full-disk.sh EMULATOR EXE [SIZE]
set -u
emulator=$1
exe=$2
size=${3:-64k}
. "$(dirname "$0")/../common/test-tmpfs.sh"
mount_test_tmpfs zel-fulldisk size=$size,mode=0777 \
  "SKIPPED: cannot mount a small tmpfs here (needs root); full-disk tests not run"
ZEL_FULL_DISK_DIR=$dir "$emulator" "$exe"
