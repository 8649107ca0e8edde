// What the tag and header readers read from: the open file itself, or the
// file as a pending write will leave it (CJournalView). Both position from
// the start of the file and may deliver fewer bytes than asked at its end.
#pragma once
#include "Storage.h"

class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual bool SeekTo(unsigned long ulOffset) = 0;
    virtual bool Read(void* pData, DWORD ulSize, DWORD* pulRead) = 0;
};

// The open file, read on from where the last read ended.
class CStorageSource : public CByteSource {
public:
    explicit CStorageSource(CStorage& storage, ULONGLONG ullPosition = 0) : m_storage(storage), m_ullPosition(ullPosition) {}
    bool SeekTo(unsigned long ulOffset) override
    {
        m_ullPosition = ulOffset;
        return true;
    }
    bool Read(void* pData, DWORD ulSize, DWORD* pulRead) override
    {
        if (!m_storage.Read(m_ullPosition, pData, ulSize, pulRead))
            return false;
        m_ullPosition += *pulRead;
        return true;
    }

private:
    CStorage& m_storage;
    ULONGLONG m_ullPosition;
};
