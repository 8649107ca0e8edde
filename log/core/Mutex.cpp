#include "Mutex.h"
#include "SecurityAttributes.h"

namespace qxLogSys {
namespace Common {

CMutex::CMutex(const wchar_t* name, DWORD waitMilliseconds)
    : m_strName(name ? name : L""), m_dwWaitMilliseconds(waitMilliseconds)
{
    CSecurityAttributes security(CSecurityAttributes::kErrorLogMutexGrants, 4,
        OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, true);
    m_hMutex.Reset(CreateMutexW(security.Get(), FALSE, m_strName.c_str()));
    // Made by another user, the mutex grants us only the rights to use it,
    // and opening it for all access (what CreateMutexW asks) is refused.
    if (!m_hMutex.IsValid() && GetLastError() == ERROR_ACCESS_DENIED)
        m_hMutex.Reset(OpenMutexW(CSecurityAttributes::kMutexUseAccess, TRUE, m_strName.c_str()));
}

CMutex::~CMutex() = default;

long CMutex::Lock()
{
    // An abandoned mutex is acquired all the same; no mutex means no exclusion.
    if (InterlockedIncrement(&m_lNesting) == 1) {
        if (!m_hMutex.IsValid())
            return 1;
        const DWORD wait = WaitForSingleObject(m_hMutex.Get(), m_dwWaitMilliseconds);
        m_bHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    return !m_hMutex.IsValid() || m_bHeld ? 1 : 0;
}

long CMutex::Unlock()
{
    // An Unlock without a Lock must not drive the count below 0: the next Lock
    // would then skip the wait and write without the exclusion.
    for (;;) {
        LONG n = m_lNesting;
        if (n <= 0)
            return 0;
        if (InterlockedCompareExchange(&m_lNesting, n - 1, n) != n)
            continue;
        if (n > 1)
            return 1;
        break;
    }
    if (m_bHeld)
        ReleaseMutex(m_hMutex.Get());
    m_bHeld = false;
    return 0;
}

} // namespace Common
} // namespace qxLogSys
