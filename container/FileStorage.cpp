/*
 * Seeks the borrowed handle before each read, write or cut, so these calls move the one file
 * pointer that Position reports. On failure the reason stays in the thread's last error.
 */
#include "FileStorage.h"

bool CFileStorage::Size(ULONGLONG* pullSize)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        return false;
    *pullSize = static_cast<ULONGLONG>(size.QuadPart);
    return true;
}

bool CFileStorage::SeekTo(ULONGLONG ullOffset)
{
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(ullOffset);
    return SetFilePointerEx(m_hFile, offset, nullptr, FILE_BEGIN) != 0;
}

ULONGLONG CFileStorage::Position() const
{
    LARGE_INTEGER zero = {}, at = {};
    return SetFilePointerEx(m_hFile, zero, &at, FILE_CURRENT) ? static_cast<ULONGLONG>(at.QuadPart) : 0;
}

bool CFileStorage::Read(ULONGLONG ullAt, void* pData, DWORD ulSize, DWORD* pulRead)
{
    *pulRead = 0;
    // At or past the end ReadFile succeeds with a count of 0, so callers must check the count too.
    return SeekTo(ullAt) && ::ReadFile(m_hFile, pData, ulSize, pulRead, nullptr);
}

bool CFileStorage::Write(ULONGLONG ullAt, const void* pData, DWORD ulSize)
{
    DWORD ulWritten = 0;
    if (!SeekTo(ullAt) || !::WriteFile(m_hFile, pData, ulSize, &ulWritten, nullptr))
        return false;
    if (ulWritten == ulSize)
        return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

bool CFileStorage::SetEnd(ULONGLONG ullSize)
{
    // SetEndOfFile cuts or extends at the file pointer, hence the seek first.
    return SeekTo(ullSize) && SetEndOfFile(m_hFile);
}

bool CFileStorage::Flush()
{
    return FlushFileBuffers(m_hFile) != 0;
}
