/*
 * Wraps each plug-in call in Enter and Leave, which publish it in the thread's slot while it runs
 * and count it once it returns.
 */
#include "HostCalls.h"

// Indexed by EPluginMethod, so the order must follow the enum.
const char* const kMethodNames[kMethodCount] = {"GetPcInfo", "GetFormatInfo", "CanRead", "OpenPcFile",
    "ClosePcFile", "GetPropertyById", "PutPropertyById", "GetPropertyCount", "GetPropertyByIndex", "GetFileInfo",
    "PutFileInfo", "CTvxPcXsq", "FinalRelease"};

CHostCalls::CHostCalls(CThreadSlot& slot, const CStressClock& clock)
    : m_slot(slot), m_clock(clock), m_threadId(GetCurrentThreadId())
{
    m_slot.threadId = m_threadId;
}

// The busy flag goes up last, when method and start time already belong to this call.
void CHostCalls::Enter(EPluginMethod method)
{
    m_current = method;
    m_slot.method = method;
    m_slot.since = m_clock.Micros();
    m_slot.busy = true;
}

// Counts under m_current, so calls must not nest.
void CHostCalls::Leave()
{
    m_slot.busy = false;
    ++m_counts[m_current];
    ++m_slot.calls;
}

HRESULT CHostCalls::Create(REFIID iid, void** object)
{
    return Call(kCreate, [&] {
        return CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, iid, object);
    });
}

bool CHostCalls::ReleaseLast(IUnknown* object)
{
    ULONG left = 0;
    Call(kFinalRelease, [&] {
        left = object->Release();
        return S_OK;
    });
    return left == 0;
}
