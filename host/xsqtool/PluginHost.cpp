/*
 * Creates the plug-in's COM object and, when its class is not registered, registers the DLLs found
 * beside the tool and tries once more. The constructor enters COM and the destructor leaves it, so
 * objects from Create must be released while the host object still exists. A manifest that
 * declares the class turns the registration off, and the first error then stands.
 */
#include "PluginHost.h"
#include "WinHandles.h"
#include "ZelXsqDefs.h"
#include <shlwapi.h>

CPluginHost::CPluginHost()
{
    // S_FALSE, for a thread already initialised, counts as success and needs its CoUninitialize
    // too. A failed call must not be balanced.
    m_bComInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

CPluginHost::~CPluginHost()
{
    if (m_bComInitialised)
        CoUninitialize();
}

HRESULT CPluginHost::RegisterBesideTool(const wchar_t* dllName)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut off.
    if (n == 0 || n >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    PathRemoveFileSpecW(path);
    if (!PathAppendW(path, dllName))
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    const win::CModule module(LoadLibraryW(path));
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
    RegisterFn reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(module.Get(), "DllRegisterServer")));
    return reg ? reg() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

bool CPluginHost::ActivatedByManifest()
{
    ACTCTX_SECTION_KEYED_DATA data = {};
    data.cbSize = sizeof(data);
    // Only whether the class is found matters; `data` is there because the call requires it.
    return FindActCtxSectionGuid(0, nullptr, ACTIVATION_CONTEXT_SECTION_COM_SERVER_REDIRECTION, &CLSID_TvxPcXsq,
               &data) != FALSE;
}

HRESULT CPluginHost::Create(ITvxPcObject** ppObject, std::wstring& error)
{
    *ppObject = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
        reinterpret_cast<void**>(ppObject));
    // Run with a manifest that names the plug-in (the package's Tools folder),
    // the tool leaves the registry alone whatever happens.
    if (hr == REGDB_E_CLASSNOTREG && !ActivatedByManifest()) {
        // First run in this prefix: register the plug-in and the host stand-in.
        hr = RegisterBesideTool(L"ZelXsq.dll");
        if (FAILED(hr)) {
            error = L"registering ZelXsq.dll failed";
            return hr;
        }
        IUnknown* probe = nullptr;
        // The probe only asks whether the class is registered. An object it does get is released
        // at once; any other error leaves the registration alone.
        if (CoCreateInstance(CLSID_TvxSysInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                reinterpret_cast<void**>(&probe)) == REGDB_E_CLASSNOTREG)
            RegisterBesideTool(L"TvxHost.dll");
        else if (probe)
            probe->Release();
        // The second attempt's result replaces the first, so the caller sees the state after
        // registration.
        hr = CoCreateInstance(CLSID_TvxPcXsq, nullptr, CLSCTX_INPROC_SERVER, IID_ITvxPcObject,
            reinterpret_cast<void**>(ppObject));
    }
    if (FAILED(hr))
        error = L"creating the plug-in object failed";
    return hr;
}
