// Owns one Win32 file handle and closes it when replaced or destroyed.
#pragma once
#include <windows.h>

class CFileHandle {
public:
    CFileHandle() = default;
    explicit CFileHandle(HANDLE adopted) : m_h(adopted) {}
    ~CFileHandle() { Reset(); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    HANDLE Get() const { return m_h; }
    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE adopted = INVALID_HANDLE_VALUE)
    {
        HANDLE old = m_h;
        m_h = adopted;
        if (old != INVALID_HANDLE_VALUE && old != nullptr)
            CloseHandle(old);
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};
