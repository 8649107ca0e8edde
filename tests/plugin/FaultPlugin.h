// The test build ZelXsqFault.dll, loaded by path for one run of one entry
// point: fresh module state at every load (its log start-up included), the
// plug-in object from its own class factory, and the allocation switch armed
// only around the call under test.
#pragma once
#include "NamedCase.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "ZelXsq.h"
#include <windows.h>
#include <functional>
#include <string>

// More allocations than any entry point makes with memory to spare.
const LONG kMostAllocations = 400;

class CFaultPlugin {
public:
    typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
    typedef HRESULT(STDAPICALLTYPE* ModuleFn)();

    CFaultPlugin();
    ~CFaultPlugin();
    CFaultPlugin(const CFaultPlugin&) = delete;
    CFaultPlugin& operator=(const CFaultPlugin&) = delete;

    bool Loaded() const { return m_module.IsValid(); }
    // The module's exports by name.
    GetClassObjectFn GetClassObject() const;
    ModuleFn Export(const char* name) const;

    // The class factory, a plug-in object of this module (made with memory to
    // spare) and its per-file interface; null when they cannot be had.
    IClassFactory* Factory();
    ITvxPcObject2* Object();
    ITvxPcFile* File();

    // Arms the switch: `allowed` allocations still pass, then all fail.
    void FailAllocationsAfter(LONG allowed) const;
    void StopFailing() const;
    LONG FailedAllocations() const;

private:
    win::CModule m_module;
    win::CComPtr<IClassFactory> m_factory;
    win::CComPtr<ITvxPcObject2> m_object;
    win::CComPtr<ITvxPcFile> m_file;
};

// One entry point under test: `prepare` runs with memory to spare (it may
// open a file), `call` runs with the switch armed and frees what it is given.
// `documented` is the entry's own answer for a failure inside, where it has
// one (a failed tag write is ZEL_E_WRITE_FAILED whatever failed); S_OK if none.
struct CEntryCase : CNamedCase<> {
    std::function<void(CFaultPlugin&)> prepare;
    std::function<HRESULT(CFaultPlugin&)> call;
    HRESULT documented = S_OK;
};

// Answer of one run in a fresh load: `allowed` < 0 runs with memory to spare.
struct CEntryRun {
    HRESULT hr = E_FAIL;
    LONG failed = 0;
};
CEntryRun RunEntry(const CEntryCase& c, LONG allowed);

// Runs the entry with the first 0, 1, 2, ... allocations allowed until a run
// meets no failure: every run must answer E_OUTOFMEMORY, the documented
// answer or the usual result, and the last one the usual result. Answers how
// many runs met a failure.
int SweepAllocationFailures(const CEntryCase& c);
