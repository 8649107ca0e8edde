// Recursive process-local lock of the logging library.
#pragma once
#include "LogInterfaces.h"

namespace qxLogSys {
namespace Common {

class CCriticalSection : public ILockObject {
public:
    CCriticalSection() { ZeroMemory(&m_cs, sizeof(m_cs)); InitializeCriticalSection(&m_cs); }
    virtual ~CCriticalSection() { DeleteCriticalSection(&m_cs); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    long Lock() override { EnterCriticalSection(&m_cs); return 1; }
    long Unlock() override { LeaveCriticalSection(&m_cs); return 0; }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a lock for the life of a scope.
class CAutoLock {
public:
    explicit CAutoLock(ILockObject& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CAutoLock() { m_lock.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    ILockObject& m_lock;
};

} // namespace Common
} // namespace qxLogSys
