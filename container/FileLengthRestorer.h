// Puts a file that was grown for a data move back to its old length when the
// move fails before it has overwritten any byte that was there, so a failed
// growth leaves the file byte-identical.
#pragma once
#include "Storage.h"

class CFileLengthRestorer {
public:
    CFileLengthRestorer(CStorage& storage, ULONGLONG ullSize) : m_storage(storage), m_ullSize(ullSize) {}
    ~CFileLengthRestorer()
    {
        if (!m_bArmed)
            return;
        ULONGLONG ullNow = 0;
        // A file that never grew (a read-only handle) is left alone.
        if (m_storage.Size(&ullNow) && ullNow == m_ullSize)
            return;
        m_storage.SetEnd(m_ullSize);
    }
    CFileLengthRestorer(const CFileLengthRestorer&) = delete;
    CFileLengthRestorer& operator=(const CFileLengthRestorer&) = delete;

    void Arm() { m_bArmed = true; }
    void Disarm() { m_bArmed = false; }

private:
    CStorage& m_storage;
    ULONGLONG m_ullSize;
    bool m_bArmed = false;
};
