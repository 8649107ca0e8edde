// Module object of the in-process server: instance handle, lock count and the
// one object-map entry with its cached class factory.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <string>
#include <utility>
#include <vector>

namespace comlite {

class CClassFactory;

// One creatable class: its CLSID, its creator and its registrar resource.
struct ObjectMapEntry {
    const CLSID* clsid;
    // Creates an object (aggregated when pOuter is set) and queries riid.
    using CreateInstance = HRESULT (*)(IUnknown* pOuter, REFIID riid, void** ppv);
    CreateInstance createInstance;
    UINT registryResource;
};

// Names the registrar script takes besides the module's path, and their
// texts for a registration for every user (false) or for the caller (true).
using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;
using ReplacementsFor = Replacements (*)(bool bPerUser);

class CComModule {
public:
    // `libid` names the embedded type library, registered with the class;
    // a module without one passes none.
    void Init(const ObjectMapEntry* entry, HINSTANCE instance, const GUID* libid,
        ReplacementsFor replacements = nullptr);
    void Term();

    LONG Lock() { return InterlockedIncrement(&m_lLocks); }
    LONG Unlock() { return InterlockedDecrement(&m_lLocks); }
    LONG GetLockCount() const { return m_lLocks; }

    HINSTANCE GetModuleInstance() const { return m_hInstance; }
    const GUID& GetLibId() const { return *m_pLibId; }

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    // The registrar script and the type library, under HKCR or, when `classes`
    // is given, under that key (per-user registration).
    HRESULT RegisterServer(HKEY classes = nullptr);
    HRESULT UnregisterServer(HKEY classes = nullptr);

    // DllInstall: with the command line "user", the registration of
    // DllRegisterServer (proxy/stub first, where the module has one) or its
    // removal, under HKEY_CURRENT_USER\Software\Classes. Any other command
    // line is refused.
    typedef HRESULT(STDAPICALLTYPE* ProxyRegistration)();
    HRESULT Install(bool install, const wchar_t* cmdLine, ProxyRegistration registerProxy,
        ProxyRegistration unregisterProxy);
    // Full path of the module file.
    HRESULT GetModulePath(wchar_t* path, DWORD chars) const;

private:
    // Registering and unregistering alike: the registrar script run one way
    // or the other, then the embedded type library registered or removed.
    HRESULT UpdateServer(bool registering, HKEY classes);
    bool OtherViewHasClass(HKEY classes, const wchar_t* path) const;

    HINSTANCE m_hInstance = nullptr;
    const ObjectMapEntry* m_pEntry = nullptr;
    const GUID* m_pLibId = nullptr;
    ReplacementsFor m_replacements = nullptr;
    volatile LONG m_lLocks = 0;
    IClassFactory* m_pFactory = nullptr;
    CRITICAL_SECTION m_csFactory;
    bool m_bInitialised = false;
};

extern CComModule g_module;

// What DllMain does for the module, beside what a caller does first: at
// process attach, the module initialised and thread notifications off; at
// detach, the module terminated and, on an explicit unload only (at process
// exit other threads are gone and the heap may be torn down), `unload` run.
void ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved, const ObjectMapEntry* entry, const GUID* libid,
    ReplacementsFor replacements, void (*unload)());

} // namespace comlite
