#!/usr/bin/env bash
# Fails when a product folder includes a header from a layer above it or
# beside it. Each row: a folder and what its quoted includes may come from
# besides itself: folders, or single files of another folder. win/ (the
# owners of Windows resources) and sdk/include (the host kit: the IDL, the
# constants and the property table) are the bottom; a folder with a row of
# its own is left out of the rows of the folders above it. Compilers find
# only the include folders of linked libraries, so a breach would come in
# through a relative path or a folder a target should not have; every
# include is resolved the way the preprocessor does, from the including
# file's folder first.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
log="log/core log/output log/config"
layers=(
  "win:"
  "sdk/include:sdk/idl"
  "sdk/samples:sdk/include sdk/idl"
  "log/core:win"
  "log/output:log/core win"
  "log/config:log/core log/output win"
  "container:$log win sdk/include"
  "track:container $log win sdk/include sdk/idl"
  "plugin/comlite:win"
  "plugin:plugin/comlite track container $log win sdk/include sdk/idl"
  "shell:plugin/comlite track container $log win sdk/include sdk/idl"
  "host/blocks:sdk/include sdk/idl"
  "host/stub:win sdk/include sdk/idl"
  "host/vtvxlog:"
  # The journal's format stands alone, so the tool finds a pending write
  # without loading the plug-in.
  "host/xsqtool:win sdk/include sdk/idl container/WriteJournal.h"
)
# What the build makes, and the layer it belongs to: sdk/idl is what widl
# makes of the kit's IDL, the interfaces and records (the container layer
# knows no COM interface, so it has the kit without them).
generated=(
  "ZelXsq.h:sdk/idl"
  "ZelXsq_p.c:sdk/idl"
  "dlldata.c:sdk/idl"
)
folders=()
for row in "${layers[@]}"; do folders+=("${row%%:*}"); done

# The folder a path lies in, or nothing.
inside_of() { # REAL_PATH ENTRY...
  local real=$1 entry
  shift
  for entry in "$@"; do
    case $real in "$root/$entry" | "$root/$entry"/*) echo "$entry"; return ;; esac
  done
}

status=0
for row in "${layers[@]}"; do
  layer=${row%%:*}
  IFS=' ' read -r -a allowed <<<"${row#*:}"
  allowed=("$layer" "${allowed[@]}")
  # The folders below this one that are layers of their own.
  prune=()
  for other in "${folders[@]}"; do
    case $other in "$layer"/*) prune+=(-path "$root/$other" -prune -o) ;; esac
  done
  while IFS= read -r -d '' source; do
    while IFS= read -r header; do
      from=
      for made in "${generated[@]}"; do
        [ "${made%%:*}" = "$header" ] && from=${made#*:}
      done
      if [ -n "$from" ]; then
        [ -n "$(inside_of "$root/$from" "${allowed[@]}")" ] ||
          { echo "${source#$root/} includes $header of $from, which is not among: ${allowed[*]}"; status=1; }
        continue
      fi
      candidates=("$(dirname "$source")/$header")
      for entry in "${allowed[@]}"; do
        if [ -d "$root/$entry" ]; then
          candidates+=("$root/$entry/$header")
        elif [ "$(basename "$entry")" = "$header" ]; then
          candidates+=("$root/$entry")
        fi
      done
      real=
      for candidate in "${candidates[@]}"; do
        if [ -f "$candidate" ]; then real=$(realpath "$candidate"); break; fi
      done
      if [ -z "$real" ]; then
        echo "${source#$root/} includes \"$header\", found in none of: ${allowed[*]}"
        status=1
        continue
      fi
      [ -n "$(inside_of "$real" "${allowed[@]}")" ] ||
        { echo "${source#$root/} includes ${real#$root/}, above its layer"; status=1; }
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$source")
  done < <(find "$root/$layer" "${prune[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
done
# Every source of every product folder the build adds (all but the tests
# and benchmarks) lies in a layer: a new folder needs its row.
products=()
while IFS= read -r folder; do
  case $folder in tests | bench) ;; *) products+=("$root/$folder") ;; esac
done < <(sed -n 's/^[[:space:]]*add_subdirectory(\([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
while IFS= read -r -d '' source; do
  [ -n "$(inside_of "$source" "${folders[@]}")" ] ||
    { echo "${source#$root/} is in no layer of this check"; status=1; }
done < <(find "${products[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
[ $status -eq 0 ] && echo "every layer includes only itself and the layers below it"
exit $status
