// Owns one Win32 handle (file, mutex) and closes it when destroyed. Both null
// and INVALID_HANDLE_VALUE mean "none", since the two APIs disagree.
#pragma once
#include <windows.h>

namespace qxLogSys {
namespace Common {

class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE adopted) : m_h(adopted) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    static bool IsValid(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
    bool IsValid() const { return IsValid(m_h); }
    HANDLE Get() const { return m_h; }
    void Reset(HANDLE adopted = nullptr)
    {
        if (IsValid(m_h))
            CloseHandle(m_h);
        m_h = adopted;
    }
    void Close() { Reset(); }

private:
    HANDLE m_h = nullptr;
};

} // namespace Common
} // namespace qxLogSys
