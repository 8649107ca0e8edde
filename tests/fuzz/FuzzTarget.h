// The instrumented plug-in, loaded by path the way COM loads an in-process
// server (LoadLibrary, DllGetClassObject, the class factory), so its code
// runs through the same interface slots the host calls. Beside it, what the
// fuzz build exports: its edge map and what its guard heap knows.
#pragma once
#include "FuzzDll.h"
#include "WinCom.h"
#include "ZelXsq.h"
#include <string>

// One plug-in object with the two interfaces the host uses per file.
struct CPluginObject {
    win::CComPtr<ITvxPcObject> object;
    win::CComPtr<ITvxPcFile> file;
};

class CFuzzTarget {
public:
    CFuzzTarget() = default;
    ~CFuzzTarget();
    CFuzzTarget(const CFuzzTarget&) = delete;
    CFuzzTarget& operator=(const CFuzzTarget&) = delete;

    // Loads the DLL and takes its class object; `error` says why not.
    bool Load(const std::wstring& dllPath, std::string& error);
    // A new plug-in object.
    HRESULT Create(CPluginObject& plugin);

    // The edges run since the last reset (kEdgeMapSize bytes); null for a
    // DLL built without the edge recorder.
    const BYTE* Edges() const { return m_edges; }
    void ResetEdges() const
    {
        if (m_resetEdges)
            m_resetEdges();
    }
    // What a crash was, beyond its code: the address an access violation
    // touched and what that is to the guard heap, or the guard heap's own
    // message. Safe to call from an exception filter.
    std::string DescribeFault(const EXCEPTION_RECORD& record) const;
    // Makes a planted defect live (ZelXsqFuzzPlanted.dll only).
    bool PlantDefect(const std::string& name, std::string& error) const;

    // ZelXsqFuzz.dll beside the test programs, and the planted variant.
    static std::wstring DefaultDllPath();
    static std::wstring PlantedDllPath();

private:
    HMODULE m_hModule = nullptr;
    win::CComPtr<IClassFactory> m_factory;
    const BYTE* m_edges = nullptr;
    ZelFuzzCoverageResetFn m_resetEdges = nullptr;
    ZelFuzzHeapDescribeFn m_describe = nullptr;
};
