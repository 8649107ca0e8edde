#!/usr/bin/env bash
# Runs the read-only log folder tests on a read-only tmpfs of their own, with
# the folders the tests point the logs at made before it turns read-only. As
# root a folder's permission bits do not stop a write, a read-only mount does.
# Mounting needs root; where it is refused the test is reported as skipped
# (exit 77). The tests change the common application-data folder, so they run
# in a throw-away copy of the prefix.
set -u
emulator=$1
exe=$2
. "$(dirname "$0")/../common/test-tmpfs.sh"
mount_test_tmpfs zel-readonly size=256k,mode=0755 \
  "SKIPPED: cannot mount a tmpfs here (needs root); read-only folder tests not run"
mkdir -p "$dir/logs" "$dir/Vantrel Corporation/Tarvix"
if ! mount -o remount,ro "$dir" 2>/dev/null; then
  echo "SKIPPED: cannot make the tmpfs read-only; read-only folder tests not run"
  exit 77
fi
ZEL_READONLY_DIR="Z:${dir//\//\\}" ZEL_PRIVATE_PREFIX=1 "$emulator" "$exe"
