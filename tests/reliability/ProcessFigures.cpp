#include "ProcessFigures.h"
#include "CountingHost.h"
#include "TaskMemoryCounter.h"
#include <psapi.h>
#include <cstdio>

namespace {
// Handles are handed out lowest free slot first; this many free values in a
// row means the table has ended.
const int kHandleGap = 1024;
} // namespace

CProcessFigures::CProcessFigures()
    : m_privateBytes(CountPrivateBytes()),
      m_lHandles(CountHandles()),
      m_lHostObjects(CCountingHost::LiveObjects()),
      m_bPluginUnloadable(IsPluginUnloadable()),
      m_lTaskBlocks(CTaskMemoryCounter::Live())
{
}

long CProcessFigures::CountHandles()
{
    // GetProcessHandleCount answers 0 under Wine; a handle value is valid
    // exactly when GetHandleInformation accepts it.
    long count = 0;
    int gap = 0;
    for (ULONG_PTR value = 4; gap < kHandleGap; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return count;
}

SIZE_T CProcessFigures::CountPrivateBytes()
{
    // Wine fills PagefileUsage (committed private memory), not PrivateUsage.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

bool CProcessFigures::IsPluginUnloadable()
{
    HMODULE module = GetModuleHandleW(L"ZelXsq.dll");
    if (!module)
        return true;
    typedef HRESULT(STDAPICALLTYPE * CanUnloadFn)();
    CanUnloadFn canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return canUnload && canUnload() == S_OK;
}

std::string CProcessFigures::Describe() const
{
    char text[256];
    std::snprintf(text, sizeof text,
        "private bytes %lu (%.1f KiB), handles %ld, COM objects %ld (host objects %ld, plug-in module %s), "
        "task-memory blocks %ld",
        static_cast<unsigned long>(m_privateBytes), m_privateBytes / 1024.0, m_lHandles, ComObjects(), m_lHostObjects,
        m_bPluginUnloadable ? "unloadable" : "in use", m_lTaskBlocks);
    return text;
}
