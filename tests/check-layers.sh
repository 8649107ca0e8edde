#!/usr/bin/env bash
# Fails when a lower layer includes a header from a layer above it. Each row:
# a folder and the folders besides its own that its quoted includes may come
# from (the generated interface headers are above both; win/, the owners of
# Windows resources, is the bottom). The rooms of log/ build on each other in
# the same way: core, then output, then config. Compilers find only the
# include folders of linked libraries, so a breach would come in through a
# relative path; every include is resolved the way the preprocessor does.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(
  "win:"
  "log/core:win"
  "log/output:log/core win"
  "log/config:log/core log/output win"
  "container:log/core log/output log/config win"
  "shell:track container log/core log/output log/config win plugin/comlite"
)
status=0
for row in "${layers[@]}"; do
  layer=${row%%:*}
  IFS=' ' read -r -a allowed <<<"${row#*:}"
  allowed=("$layer" "${allowed[@]}")
  while IFS= read -r -d '' source; do
    while IFS= read -r header; do
      candidates=("$(dirname "$source")/$header")
      for folder in "${allowed[@]}"; do candidates+=("$root/$folder/$header"); done
      real=
      for candidate in "${candidates[@]}"; do
        if [ -f "$candidate" ]; then real=$(realpath "$candidate"); break; fi
      done
      if [ -z "$real" ]; then
        echo "${source#$root/} includes \"$header\", found in none of: ${allowed[*]}"
        status=1
        continue
      fi
      inside=
      for folder in "${allowed[@]}"; do
        case $real in "$root/$folder"/*) inside=yes ;; esac
      done
      [ -n "$inside" ] || { echo "${source#$root/} includes ${real#$root/}, above its layer"; status=1; }
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$source")
  done < <(find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
done
[ $status -eq 0 ] && echo "every layer includes only itself and the layers below it"
exit $status
