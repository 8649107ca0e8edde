/*
 * Small helpers without state of their own for converting and formatting text and for reading,
 * writing and listing files through Win32. Failures come back as plain values such as an empty
 * string, an empty list or false, so an empty result from ReadWholeFile can mean an empty file or
 * one that could not be opened.
 */
#include "StressText.h"
#include "WinHandles.h"
#include <cstdarg>
#include <cstdio>

std::string Utf8(const std::wstring& text)
{
    return Narrow(CP_UTF8, text);
}

std::wstring WideFromUtf8(const std::string& text)
{
    return Wide(CP_UTF8, text);
}

std::string Hex8(unsigned long value)
{
    return Format("%08lX", value);
}

std::string Format(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so a text of 3000 characters is cut to
    // 2047, and a negative n gives an empty string.
    return std::string(buffer, n < 0 ? 0 : (n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

std::string ReadWholeFile(const std::wstring& path)
{
    std::string bytes;
    // Full sharing lets the file be read while others hold it open for writing or deletion.
    const win::CFileHandle owner(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    const HANDLE h = owner.Get();
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[1 << 16];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

bool WriteWholeFile(const std::wstring& path, const std::string& text)
{
    const win::CFileHandle owner(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const HANDLE h = owner.Get();
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return ok && written == text.size();
}

bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const win::CFindHandle search(FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
    // FindFirstFileW has already filled `found`, so the body runs before the first FindNextFileW;
    // without a match the list stays empty.
    for (BOOL more = search.IsValid(); more; more = FindNextFileW(search.Get(), &found)) {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    }
    return names;
}
