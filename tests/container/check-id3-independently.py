#!/usr/bin/python3
"""Reads the tags written by WriteSamples with mutagen and compares them
with its manifest: version 2.4.0, 1024 bytes, exactly the frames expected."""
import os
import sys

try:
    from mutagen.id3 import ID3
except ImportError:
    print("SKIPPED: python3-mutagen is not installed")
    sys.exit(77)

folder = sys.argv[1]
failures = []
with open(os.path.join(folder, "manifest.txt"), encoding="utf-8") as manifest:
    for line in manifest:
        name, *fields = line.rstrip("\n").split("\t")
        expected = dict(field.split("=", 1) for field in fields)
        tag = ID3(os.path.join(folder, name))
        found = {key: str(frame) for key, frame in tag.items()}
        if tag.version != (2, 4, 0):
            failures.append(f"{name}: version {tag.version}")
        if tag.size != 1024:
            failures.append(f"{name}: tag size {tag.size}")
        if found != expected:
            failures.append(f"{name}: frames {found!r}, expected {expected!r}")
        print(f"{name}: {sorted(found)}")

for failure in failures:
    print("FAILED", failure)
sys.exit(1 if failures else 0)
