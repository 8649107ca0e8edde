#include "MutexProbe.h"

DWORD ProbeMutexFromOtherThread(const std::wstring& name)
{
    struct Probe {
        const std::wstring* name;
        DWORD wait = WAIT_FAILED;
    } probe{&name};
    HANDLE t = CreateThread(nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* probe = static_cast<Probe*>(p);
            HANDLE m = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, probe->name->c_str());
            if (!m)
                return 1;
            probe->wait = WaitForSingleObject(m, 0);
            if (probe->wait == WAIT_OBJECT_0 || probe->wait == WAIT_ABANDONED)
                ReleaseMutex(m);
            CloseHandle(m);
            return 0;
        },
        &probe, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return probe.wait;
}
