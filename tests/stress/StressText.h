// Text helpers of the stress harness: conversions, file reading and names.
#pragma once
// The harness compares with Ansi texts and removes folders with RemoveTree.
#include "FolderTree.h"
#include "WideText.h"
#include <windows.h>
#include <string>
#include <vector>

std::string Utf8(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
std::string Hex8(unsigned long value);
// printf into a std::string.
std::string Format(const char* format, ...);

// The whole file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// Writes `text` as the whole file; true when every byte was written.
bool WriteWholeFile(const std::wstring& path, const std::string& text);
bool PathExists(const std::wstring& path);
// Drive and folder of this process's executable, without a trailing backslash.
std::wstring OwnFolder();
// Names (without folder) of the files in `folder` that match `pattern`.
std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern);
