# Sourced by the scripts that run tests on a tmpfs of their own: mounting
# needs root, and where it is refused the test is reported as skipped.
#
# mount_test_tmpfs NAME OPTIONS MESSAGE mounts a tmpfs with OPTIONS on a new
# folder /tmp/NAME.XXXXXX, kept in $dir, and removes both when the script
# exits; where it cannot mount, it prints MESSAGE and exits 77 (skipped).
mount_test_tmpfs() {
  dir=$(mktemp -d "/tmp/$1.XXXXXX")
  trap unmount_test_tmpfs EXIT
  if ! mount -t tmpfs -o "$2" tmpfs "$dir" 2>/dev/null; then
    echo "$3"
    exit 77
  fi
}

unmount_test_tmpfs() {
  mountpoint -q "$dir" && umount "$dir"
  rmdir "$dir"
}
