#!/usr/bin/env bash
# Fails when a PE file imports a DLL that is not part of Windows itself.
set -eu
objdump=$1; shift
allowed='^(kernel32|user32|advapi32|ole32|oleaut32|rpcrt4|shlwapi|shell32|msvcrt|version|uuid)\.dll$'
status=0
for f in "$@"; do
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$(basename "$f") imports $dll"
      status=1
    fi
  done < <("$objdump" -p "$f" | awk '/DLL Name:/ {print $3}')
done
[ $status -eq 0 ] && echo "only system DLLs imported"
exit $status
