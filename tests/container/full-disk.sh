#!/usr/bin/env bash
# Runs the full-disk tests on a 64 KiB tmpfs of their own. Mounting needs
# root; where it is refused the test is reported as skipped (exit 77).
set -u
emulator=$1
exe=$2
. "$(dirname "$0")/../common/test-tmpfs.sh"
mount_test_tmpfs zel-fulldisk size=64k,mode=0777 \
  "SKIPPED: cannot mount a small tmpfs here (needs root); full-disk tests not run"
ZEL_FULL_DISK_DIR=$dir "$emulator" "$exe"
