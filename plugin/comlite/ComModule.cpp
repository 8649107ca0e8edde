#include "ComModule.h"
#include "ClassFactory.h"
#include "Registrar.h"
#include "UserClassesRoot.h"
#include "WinCom.h"
#include <shlwapi.h>
#include <oleauto.h>
#include <new>

// Exported by oleaut32 since Windows Vista but not declared by these headers.
extern "C" {
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* typeLib, OLECHAR* fullPath, OLECHAR* helpDir);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
}

namespace comlite {

CComModule g_module;

void CComModule::Init(const ObjectMapEntry* entry, HINSTANCE instance, const GUID* libid,
    ReplacementsFor replacements)
{
    m_pEntry = entry;
    m_hInstance = instance;
    m_pLibId = libid;
    m_replacements = replacements;
    InitializeCriticalSection(&m_csFactory);
    m_bInitialised = true;
}

// Does nothing if Init never ran or Term already did. It gives up the module's own reference, so a
// factory that a client still holds lives on.
void CComModule::Term()
{
    if (!m_bInitialised)
        return;
    if (m_pFactory) {
        m_pFactory->Release();
        m_pFactory = nullptr;
    }
    DeleteCriticalSection(&m_csFactory);
    m_bInitialised = false;
}

void ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved, const ObjectMapEntry* entry, const GUID* libid,
    ReplacementsFor replacements, void (*unload)())
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module.Init(entry, instance, libid, replacements);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        g_module.Term();
        if (!reserved)
            unload();
    }
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!m_pEntry || !IsEqualCLSID(clsid, *m_pEntry->clsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    EnterCriticalSection(&m_csFactory);
    // The factory is made once and kept for the life of the module.
    if (!m_pFactory)
        m_pFactory = new (std::nothrow) CClassFactory(m_pEntry->createInstance);
    // Copied under the lock but queried outside it; the module's reference keeps the factory alive
    // until Term.
    IClassFactory* factory = m_pFactory;
    LeaveCriticalSection(&m_csFactory);
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

HRESULT CComModule::GetModulePath(wchar_t* path, DWORD chars) const
{
    DWORD n = GetModuleFileNameW(m_hInstance, path, chars);
    if (n == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    // A truncated path makes GetModuleFileNameW return the buffer size itself, so with 260
    // characters the longest path accepted has 259.
    if (n >= chars)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    return S_OK;
}

namespace {
// The type library embedded in the module file (resource TYPELIB 1).
HRESULT LoadOwnTypeLib(const wchar_t* path, ITypeLib** typeLib)
{
    // REGKIND_NONE loads the library without touching the registry; the two functions below do
    // that.
    return LoadTypeLibEx(path, REGKIND_NONE, typeLib);
}

HRESULT RegisterOwnTypeLib(ITypeLib* typeLib, wchar_t* path, HKEY classes)
{
    // The help folder is given, ending in a backslash, so that an installer
    // package can write the same value ([INSTALLDIR]) without running us.
    wchar_t helpDir[MAX_PATH];
    lstrcpynW(helpDir, path, MAX_PATH);
    PathRemoveFileSpecW(helpDir);
    PathAddBackslashW(helpDir);
    // The key only selects the per-user call here and is not passed on.
    return classes ? RegisterTypeLibForUser(typeLib, path, helpDir) : RegisterTypeLib(typeLib, path, helpDir);
}

HRESULT UnregisterOwnTypeLib(ITypeLib* typeLib, HKEY classes)
{
    TLIBATTR* attr = nullptr;
    HRESULT hr = typeLib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        hr = classes ? UnRegisterTypeLibForUser(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                           attr->syskind) :
                       UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        // Released only now, because the call above reads the library's identity from attr.
        typeLib->ReleaseTLibAttr(attr);
    }
    return hr;
}
} // namespace

// Whether the other registry view of 64-bit Windows (the 64-bit one for the
// 32-bit build, the 32-bit one for the 64-bit build) registers this class for
// another module file: the ProgID keys the views share are then its too.
bool CComModule::OtherViewHasClass(HKEY classes, const wchar_t* path) const
{
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        return false;
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    wchar_t key[80] = L"CLSID\\";
    if (!StringFromGUID2(*m_pEntry->clsid, key + 6, 40))
        return false;
    lstrcatW(key, L"\\InprocServer32");
    win::CRegKey server;
    if (RegOpenKeyExW(classes ? classes : HKEY_CLASSES_ROOT, key, 0, KEY_READ | otherView, server.Put()) !=
        ERROR_SUCCESS)
        return false;
    wchar_t other[MAX_PATH] = L"";
    DWORD bytes = sizeof(other) - sizeof(wchar_t);
    if (RegQueryValueExW(server.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(other), &bytes) != ERROR_SUCCESS)
        return false;
    // Where a system keeps one view for both, the key found is our own.
    return lstrcmpiW(other, path) != 0;
}

HRESULT CComModule::RegisterServer(HKEY classes)
{
    return UpdateServer(true, classes);
}

HRESULT CComModule::UnregisterServer(HKEY classes)
{
    return UpdateServer(false, classes);
}

HRESULT CComModule::UpdateServer(bool registering, HKEY classes)
{
    wchar_t path[MAX_PATH];
    HRESULT hr = GetModulePath(path, MAX_PATH);
    const Replacements extra = m_replacements ? m_replacements(classes != nullptr) : Replacements();
    if (SUCCEEDED(hr))
        hr = CRegistrar::RunResource(m_hInstance, m_pEntry->registryResource, path, registering, classes,
            !registering && OtherViewHasClass(classes, path), extra);
    if (FAILED(hr) || !m_pLibId)
        return hr;
    win::CComPtr<ITypeLib> typeLib;
    hr = LoadOwnTypeLib(path, typeLib.Put());
    if (FAILED(hr))
        return hr;
    return registering ? RegisterOwnTypeLib(typeLib.Get(), path, classes) : UnregisterOwnTypeLib(typeLib.Get(), classes);
}

HRESULT CComModule::Install(bool install, const wchar_t* cmdLine, ProxyRegistration registerProxy,
    ProxyRegistration unregisterProxy)
{
    if (!cmdLine || _wcsicmp(cmdLine, L"user") != 0)
        return E_INVALIDARG;
    CUserClassesRoot classes;
    HRESULT hr = classes.Status();
    if (FAILED(hr))
        return hr;
    if (!install) {
        // As DllUnregisterServer: the proxy/stub's result is ignored.
        if (unregisterProxy)
            unregisterProxy();
        return UnregisterServer(classes.Key());
    }
    hr = registerProxy ? registerProxy() : S_OK;
    if (FAILED(hr))
        return hr;
    return RegisterServer(classes.Key());
}

} // namespace comlite
