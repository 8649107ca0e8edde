// Text helpers of the stress harness: conversions, file reading and names.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

std::string Utf8(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
// A wide text in the ANSI code page, as the log files hold it.
std::string AnsiOf(const std::wstring& text);
std::string Hex8(unsigned long value);
// printf into a std::string.
std::string Format(const char* format, ...);

// The whole file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
bool PathExists(const std::wstring& path);
// Drive and folder of this process's executable, without a trailing backslash.
std::wstring OwnFolder();
// Names (without folder) of the files in `folder` that match `pattern`.
std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern);
// Deletes a folder with everything in it.
void DeleteTree(const std::wstring& folder);
