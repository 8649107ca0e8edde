// A file as the container's storage, through a handle it does not own: the
// plain Win32 calls, each positioned first.
#pragma once
#include "Storage.h"

class CFileStorage : public CStorage {
public:
    explicit CFileStorage(HANDLE hFile = INVALID_HANDLE_VALUE) : m_hFile(hFile) {}

    // Where the handle's own file pointer stands (0 when it cannot say).
    ULONGLONG Position() const;

    bool Size(ULONGLONG* pullSize) override;
    bool Read(ULONGLONG ullAt, void* pData, DWORD ulSize, DWORD* pulRead) override;
    // On a full disk WriteFile can answer TRUE with a short count and a stale
    // last error: such a write names the real cause.
    bool Write(ULONGLONG ullAt, const void* pData, DWORD ulSize) override;
    bool SetEnd(ULONGLONG ullSize) override;
    bool Flush() override;

private:
    bool SeekTo(ULONGLONG ullOffset);

    HANDLE m_hFile;
};
