#include "TaskMemoryCounter.h"

namespace {
// A realloc is told in two calls; what the first one learnt, per thread.
thread_local bool t_bReallocFrees = false;
thread_local bool t_bReallocNew = false;
} // namespace

CTaskMemoryCounter& CTaskMemoryCounter::Instance()
{
    // Never deleted: COM may call it until the last block it saw is freed.
    static CTaskMemoryCounter* const spy = new CTaskMemoryCounter();
    return *spy;
}

bool CTaskMemoryCounter::Start()
{
    static const bool bStarted = SUCCEEDED(CoRegisterMallocSpy(&Instance()));
    return bStarted;
}

long CTaskMemoryCounter::Live()
{
    return Instance().m_lLive;
}

bool CTaskMemoryCounter::CountEveryString()
{
    const HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll");
    const auto noCache = reinterpret_cast<void(WINAPI*)()>(
        reinterpret_cast<void*>(oleaut ? GetProcAddress(oleaut, "SetOaNoCache") : nullptr));
    if (!noCache)
        return false;
    noCache();
    return true;
}

void* STDMETHODCALLTYPE CTaskMemoryCounter::PostAlloc(void* pActual)
{
    if (pActual)
        InterlockedIncrement(&m_lLive);
    return pActual;
}

void* STDMETHODCALLTYPE CTaskMemoryCounter::PreFree(void* pRequest, BOOL fSpyed)
{
    if (pRequest && fSpyed)
        InterlockedDecrement(&m_lLive);
    return pRequest;
}

SIZE_T STDMETHODCALLTYPE CTaskMemoryCounter::PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest,
    BOOL fSpyed)
{
    // Growing a block keeps the count; a realloc to nothing frees it, one
    // from nothing allocates.
    t_bReallocFrees = pRequest && fSpyed && cbRequest == 0;
    t_bReallocNew = !pRequest;
    *ppNewRequest = pRequest;
    return cbRequest;
}

void* STDMETHODCALLTYPE CTaskMemoryCounter::PostRealloc(void* pActual, BOOL)
{
    if (t_bReallocFrees)
        InterlockedDecrement(&m_lLive);
    if (t_bReallocNew && pActual)
        InterlockedIncrement(&m_lLive);
    return pActual;
}
