// Wide texts in a narrow code page, as the log files and the reports hold
// them (nothing here needs GoogleTest).
#pragma once
#include <windows.h>
#include <string>

// `text` in `codePage` (CP_ACP, CP_UTF8, ...); empty where it cannot be had.
std::string Narrow(UINT codePage, const std::wstring& text);
// `text` read in `codePage`; empty where it cannot be read.
std::wstring Wide(UINT codePage, const std::string& text);
// A wide text in the ANSI code page, as the log files hold it.
std::string Ansi(const std::wstring& text);
