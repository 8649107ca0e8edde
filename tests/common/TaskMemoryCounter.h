// Counts the COM task-memory blocks alive in the process (records, value
// blocks and, through the string allocator, BSTRs), with a malloc spy that is
// installed once and stays for the life of the process: COM keeps using a
// spy while any block it saw is still allocated.
#pragma once
#include "PassThroughMallocSpy.h"

class CTaskMemoryCounter : public CPassThroughMallocSpy {
public:
    // Installs the spy on first use; false where COM refuses it.
    static bool Start();
    // Blocks allocated since Start and not yet freed.
    static long Live();
    // Turns oleaut32's string cache off for the process: a freed BSTR then
    // leaves the count at once instead of waiting in the cache for the next
    // string of its size. False where the system has no such switch.
    static bool CountEveryString();

    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override;
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL fSpyed) override;
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL fSpyed) override;
    void* STDMETHODCALLTYPE PostRealloc(void* pActual, BOOL fSpyed) override;

private:
    CTaskMemoryCounter() = default;
    static CTaskMemoryCounter& Instance();
    volatile LONG m_lLive = 0;
};
