// The bytes of one file as the container reads and writes them: the file
// through its handle (CFileStorage), or a stream that a caller hands over
// when it has nothing else (the shell's property handler). Every call says
// where it reads or writes. A failed call answers false and leaves its reason
// in the thread's last error; a write counts only when every byte went out.
// A write past the end leaves the bytes between reading as zeros, as a file
// does: the journal's record is written there.
#pragma once
#include <windows.h>

// What a journal is looked for in: a storage, or the file a write is about
// to make of one.
class CJournalSource {
public:
    virtual ~CJournalSource() = default;
    virtual bool Size(ULONGLONG* pullSize) = 0;
    // Exactly `ulSize` bytes at `ullAt`.
    virtual bool ReadAt(ULONGLONG ullAt, void* pData, DWORD ulSize) = 0;
};

class CStorage : public CJournalSource {
public:
    // Up to `ulSize` bytes at `ullAt`, fewer only where the storage ends.
    virtual bool Read(ULONGLONG ullAt, void* pData, DWORD ulSize, DWORD* pulRead) = 0;
    virtual bool Write(ULONGLONG ullAt, const void* pData, DWORD ulSize) = 0;
    // The storage ends at `ullSize`.
    virtual bool SetEnd(ULONGLONG ullSize) = 0;
    // Everything written so far is on disk once this answers.
    virtual bool Flush() = 0;

    // A short read fails with ERROR_HANDLE_EOF.
    bool ReadAt(ULONGLONG ullAt, void* pData, DWORD ulSize) override
    {
        DWORD ulRead = 0;
        if (!Read(ullAt, pData, ulSize, &ulRead))
            return false;
        if (ulRead == ulSize)
            return true;
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
};

// The disk has no room left (a storage names a short write so too).
inline bool IsDiskFull(DWORD dwError)
{
    return dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL;
}
