#!/usr/bin/env bash
# Writes sample tags under Wine and reads them back with mutagen, a reader
# that shares no code with ours. Skipped (exit 77) where mutagen is missing.
set -u
emulator=$1
exe=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! /usr/bin/python3 -c "import mutagen" 2>/dev/null; then
  echo "SKIPPED: python3-mutagen is not installed"
  exit 77
fi
dir=$(mktemp -d /tmp/zel-id3.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$emulator" "$exe" "Z:${dir//\//\\}" || exit 1
/usr/bin/python3 "$here/check-id3-independently.py" "$dir"
