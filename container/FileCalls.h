// The few Win32 file calls the container code makes, each in the form that
// counts a short transfer as a failure.
#pragma once
#include <windows.h>

inline bool QueryFileSize(HANDLE hFile, ULONGLONG* pullSize)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size))
        return false;
    *pullSize = static_cast<ULONGLONG>(size.QuadPart);
    return true;
}

inline bool SeekTo(HANDLE hFile, ULONGLONG ullOffset)
{
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(ullOffset);
    return SetFilePointerEx(hFile, offset, nullptr, FILE_BEGIN) != 0;
}

// The disk has no room left (WriteAll names a short write so too).
inline bool IsDiskFull(DWORD dwError)
{
    return dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL;
}

// A write counts only when every byte went out. On a full disk WriteFile can
// answer TRUE with a short count and a stale last error: name the real cause.
inline bool WriteAll(HANDLE hFile, const void* pData, DWORD ulSize)
{
    DWORD ulWritten = 0;
    if (!::WriteFile(hFile, pData, ulSize, &ulWritten, nullptr))
        return false;
    if (ulWritten == ulSize)
        return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

inline bool WriteAllAt(HANDLE hFile, ULONGLONG ullOffset, const void* pData, DWORD ulSize)
{
    return SeekTo(hFile, ullOffset) && WriteAll(hFile, pData, ulSize);
}

// Reads exactly `ulSize` bytes at `ullOffset`; a short read fails with
// ERROR_HANDLE_EOF.
inline bool ReadAllAt(HANDLE hFile, ULONGLONG ullOffset, void* pData, DWORD ulSize)
{
    DWORD ulRead = 0;
    if (!SeekTo(hFile, ullOffset) || !::ReadFile(hFile, pData, ulSize, &ulRead, nullptr))
        return false;
    if (ulRead == ulSize)
        return true;
    SetLastError(ERROR_HANDLE_EOF);
    return false;
}

// Sets the end of the file at `ullSize`.
inline bool CutAt(HANDLE hFile, ULONGLONG ullSize)
{
    return SeekTo(hFile, ullSize) && SetEndOfFile(hFile);
}
