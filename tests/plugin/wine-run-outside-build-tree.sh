#!/bin/sh
# tools/wine-run without ZEL_WINEPREFIX for a program outside every build tree
# refuses with a message and makes no prefix anywhere (walking up used to end
# in /wineprefix at the root).
set -u
tools=$(cd "${1:?usage: wine-run-outside-build-tree.sh TOOLS_DIR}" && pwd)
dir=$(mktemp -d /tmp/zel-no-build-tree.XXXXXX)
trap 'rm -rf "$dir"' EXIT
had_root_prefix=no
[ -e /wineprefix ] && had_root_prefix=yes
out=$(cd "$dir" && env -u ZEL_WINEPREFIX "$tools/wine-run" "$dir/program.exe" 2>&1)
rc=$?
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }
[ "$rc" -eq 2 ] || fail "exit status $rc, expected 2"
case "$out" in
  *"no build tree"*"set ZEL_WINEPREFIX"*) ;;
  *) fail "no message that names the missing build tree" ;;
esac
[ -e "$dir/wineprefix" ] && fail "a prefix was made beside the program"
[ "$had_root_prefix" = no ] && [ -e /wineprefix ] && fail "a prefix was made at the root"
echo "PASS: wine-run refuses outside a build tree"
