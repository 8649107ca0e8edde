// Stand-in for the host's own COM components, for tests and xsqtool: the
// module that serves the host objects of HostObjects.h (their behaviour, and
// the environment variables that set it, are described there) and registers
// their classes.
#include "HostObjects.h"
#include "WinHandles.h"
#include "WinUnknown.h"
#include <string>

namespace {

HINSTANCE g_hInstance;

// Creates the key or opens the existing one, so registering again overwrites the value. A null
// `name` sets the key's default value.
HRESULT SetString(HKEY parent, const std::wstring& subKey, const wchar_t* name, const std::wstring& value)
{
    win::CRegKey key;
    LONG rc = RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // The byte count includes the terminator, as REG_SZ data should: "Both" is stored as (4 + 1) *
    // 2 = 10 bytes.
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
    for (const host::HostClass& entry : host::kHostClasses) {
        if (IsEqualCLSID(rclsid, *entry.clsid)) {
            return win::QueryNewObject(host::NewClassFactory(entry), riid, ppv);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The class objects hold no lock of their own: the objects and LockServer do.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return host::LiveObjects() == 0 && host::ServerLocks() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(g_hInstance, path, MAX_PATH))
        return HRESULT_FROM_WIN32(GetLastError());
    for (const host::HostClass& entry : host::kHostClasses) {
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
    for (const host::HostClass& entry : host::kHostClasses) {
        std::wstring key = std::wstring(L"CLSID\\") + entry.clsidText;
        RegDeleteKeyW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    }
    return S_OK;
}
