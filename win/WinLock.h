// A recursive process-local lock and its scope guard. A critical section may
// not move once initialised, so it is neither copied nor moved.
#pragma once
#include <windows.h>

namespace win {

class CCriticalSection {
public:
    CCriticalSection()
    {
        ZeroMemory(&m_cs, sizeof m_cs);
        InitializeCriticalSection(&m_cs);
    }
    ~CCriticalSection() { DeleteCriticalSection(&m_cs); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }
    CRITICAL_SECTION* Get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a lock for the life of a scope.
template <class Lock>
class CScopedLock {
public:
    explicit CScopedLock(Lock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CScopedLock() { m_lock.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    Lock& m_lock;
};
using CCriticalSectionLock = CScopedLock<CCriticalSection>;

} // namespace win
