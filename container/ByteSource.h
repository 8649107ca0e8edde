// What the tag and header readers read from: the open file itself, or the
// file as a pending write will leave it (CJournalView). Both position from
// the start of the file and may deliver fewer bytes than asked at its end.
#pragma once
#include <windows.h>

class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual bool SeekTo(unsigned long ulOffset) = 0;
    virtual bool Read(void* pData, DWORD ulSize, DWORD* pulRead) = 0;
};

// The open file, through the plain 32-bit positioning of the readers.
class CFileSource : public CByteSource {
public:
    explicit CFileSource(HANDLE hFile) : m_hFile(hFile) {}
    bool SeekTo(unsigned long ulOffset) override
    {
        return ::SetFilePointer(m_hFile, static_cast<LONG>(ulOffset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    }
    bool Read(void* pData, DWORD ulSize, DWORD* pulRead) override
    {
        return ::ReadFile(m_hFile, pData, ulSize, pulRead, nullptr) != 0;
    }

private:
    HANDLE m_hFile;
};
