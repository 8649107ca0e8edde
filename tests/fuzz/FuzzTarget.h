// The instrumented plug-in, loaded by path the way COM loads an in-process
// server (LoadLibrary, DllGetClassObject, the class factory), so its code
// runs through the same interface slots the host calls.
#pragma once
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

    // ZelXsqFuzz.dll beside the test programs.
    static std::wstring DefaultDllPath();

private:
    HMODULE m_hModule = nullptr;
    win::CComPtr<IClassFactory> m_factory;
};
