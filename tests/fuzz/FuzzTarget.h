// The instrumented plug-in, and beside it the instrumented property handler,
// each loaded by path the way COM loads an in-process server (LoadLibrary,
// DllGetClassObject, the class factory), so their code runs through the same
// interface slots the host and the shell call. Beside each, what its fuzz
// build exports: its edge map and what its guard heap knows.
#pragma once
#include "FuzzDll.h"
#include "WinCom.h"
#include "ZelXsq.h"
#include <propsys.h>
#include <string>
#include <vector>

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

    // Loads the plug-in's DLL and takes its class object; `error` says why not.
    bool Load(const std::wstring& dllPath, std::string& error);
    // A new plug-in object.
    HRESULT Create(CPluginObject& plugin);
    // The property handler's DLL beside it: once it is loaded, every input
    // goes through a handler too.
    bool LoadHandler(const std::wstring& dllPath, std::string& error);
    bool HasHandler() const { return m_handler.factory.IsValid(); }
    // A new property handler.
    HRESULT CreateHandler(win::CComPtr<IPropertyStore>& store);

    // The edges run since the last reset (kEdgeMapSize bytes); null for a
    // plug-in built without the edge recorder. The handler's edges are
    // folded into the same map, in its other half.
    const BYTE* Edges() const;
    void ResetEdges() const;
    // What a crash was, beyond its code: the address an access violation
    // touched and what that is to either guard heap, or a guard heap's own
    // message. Safe to call from an exception filter.
    std::string DescribeFault(const EXCEPTION_RECORD& record) const;
    // Makes a planted defect live (ZelXsqFuzzPlanted.dll only).
    bool PlantDefect(const std::string& name, std::string& error) const;

    // ZelXsqFuzz.dll beside the test programs, the planted variant, and the
    // handler's ZelXsqShellFuzz.dll.
    static std::wstring DefaultDllPath();
    static std::wstring PlantedDllPath();
    static std::wstring HandlerDllPath();

private:
    // One loaded server and what its fuzz build exports.
    struct Module {
        HMODULE hModule = nullptr;
        win::CComPtr<IClassFactory> factory;
        const BYTE* edges = nullptr;
        ZelFuzzCoverageResetFn resetEdges = nullptr;
        ZelFuzzHeapDescribeFn describe = nullptr;

        bool Load(const std::wstring& dllPath, REFCLSID clsid, std::string& error);
        void Unload();
    };

    Module m_plugin;
    Module m_handler;
    // Both maps in one, when the handler has one of its own.
    mutable std::vector<BYTE> m_edges;
};
