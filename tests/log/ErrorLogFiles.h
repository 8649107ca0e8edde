// What the error-log tests share: a log system like the main one writing to a
// path of the test's own, filler files of a given size, and file sizes.
#pragma once
#include "LogSys.h"
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

inline constexpr DWORD kMainLimit = 0x200000;

// A log system like the main one, writing its error log to `path`.
std::unique_ptr<qxLogSys::CLogSys> MakeLogSys(const std::wstring& path, DWORD limit = kMainLimit, bool trim = false);
// Numbered lines of `size` bytes in all (at least 64), each ending in CR LF.
std::vector<unsigned char> Filler(DWORD size);
ULONGLONG SizeOf(const std::wstring& path);
