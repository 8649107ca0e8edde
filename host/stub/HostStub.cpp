// Stand-in for the host's own COM components, for tests and xsqtool: the
// system-information object and the property-definition object. Behaviour is
// set per process through environment variables (read at each call):
//   ZEL_HOST_TVX_VERSION        the host version number (default 37)
//   ZEL_HOST_SYSINFO_CREATE_HR  creation of TvxSysInfo fails with this code
//   ZEL_HOST_SYSINFO_CALL_HR    getTvxVersion fails with this code
//   ZEL_HOST_PROPDEF_CREATE_HR  creation of TvxPropertyDefinition fails
//   ZEL_HOST_PROPDEF_REFUSE_HR  code for an identifier the host does not define
//   ZEL_HOST_PROPDEF_CALLS_FILE every CheckPropertyId appends a line there
#include "HostDefinedIds.h"
#include "WinHandles.h"
#include "WinUnknown.h"
#include "ZelXsqDefs.h"
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>

namespace {

HINSTANCE g_hInstance;
volatile LONG g_lLocks;

// The stand-in's own answer for an identifier it does not define.
const HRESULT kUndefinedId = (HRESULT)0x80041234L;

bool EnvHex(const wchar_t* name, HRESULT& value)
{
    wchar_t text[64];
    DWORD n = GetEnvironmentVariableW(name, text, 64);
    if (n == 0 || n >= 64)
        return false;
    value = static_cast<HRESULT>(wcstoul(text, nullptr, 0));
    return true;
}

long EnvLong(const wchar_t* name, long fallback)
{
    wchar_t text[64];
    DWORD n = GetEnvironmentVariableW(name, text, 64);
    if (n == 0 || n >= 64)
        return fallback;
    return wcstol(text, nullptr, 0);
}

// Counted among the module's locks for as long as it lives.
template <class Base>
class CObject : public win::CSingleInterface<Base> {
public:
    explicit CObject(REFIID iid) : win::CSingleInterface<Base>(iid) { InterlockedIncrement(&g_lLocks); }
    ~CObject() override { InterlockedDecrement(&g_lLocks); }
};

class CSysInfo : public CObject<ITvxSysInfo> {
public:
    CSysInfo() : CObject(IID_ITvxSysInfo) {}
    HRESULT STDMETHODCALLTYPE Reserved1(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE getTvxVersion(long* pnVersion) override
    {
        HRESULT hr;
        if (EnvHex(L"ZEL_HOST_SYSINFO_CALL_HR", hr))
            return hr;
        if (!pnVersion)
            return E_POINTER;
        *pnVersion = EnvLong(L"ZEL_HOST_TVX_VERSION", 37);
        return S_OK;
    }
};

class CPropertyDefinition : public CObject<ITvxPropertyDefinition> {
public:
    CPropertyDefinition() : CObject(IID_ITvxPropertyDefinition) {}
    HRESULT STDMETHODCALLTYPE CheckPropertyId(long lPropertyId) override
    {
        wchar_t path[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(L"ZEL_HOST_PROPDEF_CALLS_FILE", path, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            if (FILE* f = _wfopen(path, L"a")) {
                fprintf(f, "%ld\n", lPropertyId);
                fclose(f);
            }
        }
        if (HostDefinesPropertyId(lPropertyId))
            return S_OK;
        HRESULT hr = kUndefinedId;
        EnvHex(L"ZEL_HOST_PROPDEF_REFUSE_HR", hr);
        return hr;
    }
};

struct ClassEntry {
    const CLSID* clsid;
    const wchar_t* clsidText;
    const wchar_t* name;
    const wchar_t* failEnv;
    IUnknown* (*create)();
};

const ClassEntry kClasses[] = {
    {&CLSID_TvxSysInfo, L"{52A86041-4D4F-493B-ACDC-5EB5D79B4504}", L"TvxSysInfo (stand-in)",
        L"ZEL_HOST_SYSINFO_CREATE_HR", [] { return static_cast<IUnknown*>(new (std::nothrow) CSysInfo()); }},
    {&CLSID_TvxPropertyDefinition, L"{C399A2B6-7010-448A-A6B6-5D59348FFEC5}", L"TvxPropertyDefinition (stand-in)",
        L"ZEL_HOST_PROPDEF_CREATE_HR",
        [] { return static_cast<IUnknown*>(new (std::nothrow) CPropertyDefinition()); }},
};

// Holds no lock of its own: only LockServer does.
class CFactory : public win::CSingleInterface<IClassFactory> {
public:
    explicit CFactory(const ClassEntry& entry) : CSingleInterface(IID_IClassFactory), m_entry(entry) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        HRESULT hr;
        if (EnvHex(m_entry.failEnv, hr))
            return hr;
        return win::QueryNewObject(m_entry.create(), riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? InterlockedIncrement(&g_lLocks) : InterlockedDecrement(&g_lLocks);
        return S_OK;
    }

private:
    const ClassEntry& m_entry;
};

HRESULT SetString(HKEY parent, const std::wstring& subKey, const wchar_t* name, const std::wstring& value)
{
    win::CRegKey key;
    LONG rc = RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    rc = RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(rc);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_hInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    for (const ClassEntry& entry : kClasses) {
        if (IsEqualCLSID(rclsid, *entry.clsid)) {
            return win::QueryNewObject(new (std::nothrow) CFactory(entry), riid, ppv);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_lLocks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(g_hInstance, path, MAX_PATH))
        return HRESULT_FROM_WIN32(GetLastError());
    for (const ClassEntry& entry : kClasses) {
        std::wstring key = std::wstring(L"CLSID\\") + entry.clsidText;
        HRESULT hr = SetString(HKEY_CLASSES_ROOT, key, nullptr, entry.name);
        if (SUCCEEDED(hr))
            hr = SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path);
        if (SUCCEEDED(hr))
            hr = SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Both");
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    for (const ClassEntry& entry : kClasses) {
        std::wstring key = std::wstring(L"CLSID\\") + entry.clsidText;
        RegDeleteKeyW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    }
    return S_OK;
}
