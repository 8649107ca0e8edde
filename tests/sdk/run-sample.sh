#!/usr/bin/env bash
# Runs a sample host of the kit against the registered plug-in, on input files
# made fresh in a folder of its own, and compares what it prints with the
# checked-in transcript. The transcript is a 32-bit host's; a 64-bit host's
# track record is 128 bytes where the 32-bit one is 84 (ARCH x64).
# usage: run-sample.sh EMULATOR BIN_DIR SAMPLE EXPECTED_FILE [ARCH]
set -u
emulator=$1 bin=$2 sample=$3 expected_file=$4 arch=${5:-x86}
dir=$(mktemp -d /tmp/zel-sdk-sample.XXXXXX)
trap 'rm -rf "$dir"' EXIT
expected=$dir/expected.txt
if [ "$arch" = x64 ]; then
  sed 's/^  84 bytes: /  128 bytes: /' "$expected_file" >"$expected"
else
  cp "$expected_file" "$expected"
fi
# The host stand-in's defaults (version 37), whatever the caller's environment says.
unset ZEL_HOST_TVX_VERSION ZEL_HOST_SYSINFO_CREATE_HR ZEL_HOST_SYSINFO_CALL_HR ZEL_HOST_PROPDEF_CREATE_HR \
  ZEL_HOST_PROPDEF_REFUSE_HR ZEL_HOST_PROPDEF_CALLS_FILE
win="Z:${dir//\//\\}"
# A valid container without an album, so the sample meets ZEL_E_NO_VALUE, and
# a file with the extension but other content.
"$emulator" "$bin/xsqtool.exe" new --codec 1 --frames 10000 --title "First Light" --artist "The Samples" \
  --content-id 000102030405060708090A0B0C0D0E0F10111213 "$win\\song.xsq" >/dev/null || exit 1
echo "plain text, not a container" >"$dir/not-a-container.xsq"
case $sample in
  HostSample) arg=$win ;;
  *) arg="$win\\song.xsq" ;;
esac
"$emulator" "$bin/$sample.exe" "$arg" | tr -d '\r' >"$dir/actual.txt"
rc=${PIPESTATUS[0]}
if ! diff -u "$expected" "$dir/actual.txt"; then
  echo "$sample: output differs from $expected_file ($arch)"
  exit 1
fi
[ "$rc" -eq 0 ] || { echo "$sample exited with $rc"; exit 1; }
echo "$sample: output matches $(basename "$expected_file") ($arch)"
