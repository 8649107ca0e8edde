// Named machine-wide mutex shared by every user, with a nesting count per
// object (not per thread): use it only under a lock that admits one thread.
// The outermost Lock waits at most the given time; when that runs out the
// object is locked without holding the mutex, and Lock answers 0 until the
// matching outermost Unlock.
#pragma once
#include "LogInterfaces.h"
#include "WinHandles.h"
#include <string>

namespace qxLogSys {
namespace Common {

class CMutex : public ILockObject {
public:
    explicit CMutex(const wchar_t* name, DWORD waitMilliseconds = INFINITE);
    virtual ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // 1 while the mutex is held (or there is none to hold), 0 when the
    // outermost wait ran out.
    long Lock() override;
    long Unlock() override;

    bool HasHandle() const { return m_hMutex.IsValid(); }
    long GetNesting() const { return m_lNesting; }

private:
    std::wstring m_strName;
    win::CHandle m_hMutex;
    DWORD m_dwWaitMilliseconds;
    volatile LONG m_lNesting = 0;
    bool m_bHeld = false;
};

} // namespace Common
} // namespace qxLogSys
