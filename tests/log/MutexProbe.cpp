/*
 * Tries the mutex with a zero wait on a second thread and hands the result back through a struct
 * on the caller's stack, which is why the caller waits for the thread. A Windows mutex lets its
 * owner in again, so asking from the owning thread would prove nothing.
 */
#include "MutexProbe.h"
#include "WinHandles.h"

DWORD ProbeMutexFromOtherThread(const std::wstring& name)
{
    struct Probe {
        const std::wstring* name;
        DWORD wait = WAIT_FAILED;
    } probe{&name};
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* probe = static_cast<Probe*>(p);
            const win::CHandle m(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, probe->name->c_str()));
            if (!m)
                return 1;
            probe->wait = WaitForSingleObject(m.Get(), 0);
            // An abandoned wait also grants ownership, so it needs a release too.
            if (probe->wait == WAIT_OBJECT_0 || probe->wait == WAIT_ABANDONED)
                ReleaseMutex(m.Get());
            return 0;
        },
        &probe, 0, nullptr));
    WaitForSingleObject(t.Get(), INFINITE);
    t.Reset();
    return probe.wait;
}
