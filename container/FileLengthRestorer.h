// Puts a file that was grown for a data move back to its old length when the
// move fails before it has overwritten any byte that was there, so a failed
// growth leaves the file byte-identical.
#pragma once
#include <windows.h>

class CFileLengthRestorer {
public:
    CFileLengthRestorer(HANDLE hFile, ULONGLONG ullSize) : m_hFile(hFile), m_ullSize(ullSize) {}
    ~CFileLengthRestorer()
    {
        if (!m_bArmed)
            return;
        LARGE_INTEGER now, size;
        size.QuadPart = static_cast<LONGLONG>(m_ullSize);
        // A file that never grew (a read-only handle) is left alone.
        if (GetFileSizeEx(m_hFile, &now) && now.QuadPart == size.QuadPart)
            return;
        if (SetFilePointerEx(m_hFile, size, nullptr, FILE_BEGIN))
            SetEndOfFile(m_hFile);
    }
    CFileLengthRestorer(const CFileLengthRestorer&) = delete;
    CFileLengthRestorer& operator=(const CFileLengthRestorer&) = delete;

    void Arm() { m_bArmed = true; }
    void Disarm() { m_bArmed = false; }

private:
    HANDLE m_hFile;
    ULONGLONG m_ullSize;
    bool m_bArmed = false;
};
