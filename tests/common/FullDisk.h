// The small file system that full-disk.sh mounts for the full-disk tests.
#pragma once
#include <windows.h>
#include <string>

// The mounted folder named in ZEL_FULL_DISK_DIR, as a Windows path (drive Z:
// is the Unix root); empty when no such file system is mounted.
std::wstring FullDiskDir();
// Writes `filler` until the file system takes no more bytes, a page at a time
// and then byte by byte; true when not even one more byte fits.
bool FillDisk(const std::wstring& filler);
