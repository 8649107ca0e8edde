// The logging library's process-local lock: the critical section of win/
// behind the library's own lock interface, and its scope guard.
#pragma once
#include "LogInterfaces.h"
#include "WinLock.h"

namespace qxLogSys {
namespace Common {

class CCriticalSection : public ILockObject {
public:
    CCriticalSection() = default;
    virtual ~CCriticalSection() = default;
    long Lock() override
    {
        m_cs.Lock();
        return 1;
    }
    long Unlock() override
    {
        m_cs.Unlock();
        return 0;
    }

private:
    win::CCriticalSection m_cs;
};

// Holds a lock for the life of a scope.
using CAutoLock = win::CScopedLock<ILockObject>;

} // namespace Common
} // namespace qxLogSys
