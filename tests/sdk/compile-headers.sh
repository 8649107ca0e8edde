#!/usr/bin/env bash
# Compiles every header of the host kit on its own, with nothing but the kit
# folder and the Windows headers on the include path: as C99, as C++98 and as
# C++17, pedantic, every warning an error; C++98 also with CINTERFACE (the C vtables),
# each with and without WIN32_LEAN_AND_MEAN. The generated interface ids must
# compile the same way.
# usage: compile-headers.sh CC CXX KIT_INCLUDE_DIR
set -u
cc=$1 cxx=$2 kit=$3
work=$(mktemp -d /tmp/zel-sdk-headers.XXXXXX)
trap 'rm -rf "$work"' EXIT
warn=(-pedantic -Werror -Wall -Wextra)
failed=0

compile() { # DESCRIPTION COMPILER ARGS...
  local what=$1; shift
  if "$@" -fsyntax-only 2>"$work/err"; then
    echo "ok:     $what"
  else
    echo "FAILED: $what"; cat "$work/err"; failed=1
  fi
}

headers=$(cd "$kit" && ls *.h)
[ -n "$headers" ] || { echo "no headers in $kit"; exit 1; }
for h in $headers; do
  printf '#include "%s"\n' "$h" >"$work/alone.c"
  cp "$work/alone.c" "$work/alone.cpp"
  for lean in "" -DWIN32_LEAN_AND_MEAN; do
    compile "$h C99 $lean" "$cc" -std=c99 "${warn[@]}" $lean -I"$kit" "$work/alone.c"
    compile "$h C++98 $lean" "$cxx" -std=c++98 "${warn[@]}" $lean -I"$kit" "$work/alone.cpp"
    compile "$h C++98 CINTERFACE $lean" "$cxx" -std=c++98 "${warn[@]}" -DCINTERFACE $lean -I"$kit" "$work/alone.cpp"
    # C++14 on, the property table is constexpr and has its lookups.
    compile "$h C++17 $lean" "$cxx" -std=c++17 "${warn[@]}" $lean -I"$kit" "$work/alone.cpp"
  done
done
compile "ZelXsq_i.c C99" "$cc" -std=c99 "${warn[@]}" -I"$kit" "$kit/ZelXsq_i.c"
exit $failed
