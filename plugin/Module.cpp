// Module entry points: the class object, the unload query and registration,
// each also reaching the proxy/stub compiled into the module.
#include "ComEntryGuard.h"
#include "ComModule.h"
#include "LogStartup.h"
#include "TvxPcXsq.h"
#include "resource.h"
#include <cstddef>

// The host's records: the 32-bit layout is fixed (4-byte BSTRs); the 64-bit
// one is the IDL's natural layout with 8-byte BSTRs, aligned to 8.
#ifdef _WIN64
static_assert(sizeof(_ZEL_PCINFO) == 56, "host record layout");
static_assert(sizeof(_ZEL_FORMATINFO) == 16, "host record layout");
static_assert(sizeof(_ZEL_TRACKINFO) == 128, "host record layout");
static_assert(offsetof(_ZEL_PCINFO, m_Name) == 8, "host record layout");
static_assert(offsetof(_ZEL_PCINFO, m_ConvertCaps) == 52, "host record layout");
static_assert(offsetof(_ZEL_FORMATINFO, m_FormatName) == 8, "host record layout");
static_assert(offsetof(_ZEL_TRACKINFO, m_SrcName) == 48, "host record layout");
static_assert(offsetof(_ZEL_TRACKINFO, m_artist_principal) == 112, "host record layout");
static_assert(offsetof(_ZEL_TRACKINFO, m_fringe_coverArt) == 120, "host record layout");
#else
static_assert(sizeof(_ZEL_PCINFO) == 36, "host record layout");
static_assert(sizeof(_ZEL_FORMATINFO) == 12, "host record layout");
static_assert(sizeof(_ZEL_TRACKINFO) == 84, "host record layout");
static_assert(offsetof(_ZEL_PCINFO, m_Name) == 4, "host record layout");
static_assert(offsetof(_ZEL_PCINFO, m_ConvertCaps) == 32, "host record layout");
static_assert(offsetof(_ZEL_FORMATINFO, m_FormatName) == 8, "host record layout");
static_assert(offsetof(_ZEL_TRACKINFO, m_SrcName) == 44, "host record layout");
static_assert(offsetof(_ZEL_TRACKINFO, m_artist_principal) == 76, "host record layout");
static_assert(offsetof(_ZEL_TRACKINFO, m_fringe_coverArt) == 80, "host record layout");
#endif

extern "C" {
BOOL WINAPI PrxDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
HRESULT WINAPI PrxDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT WINAPI PrxDllCanUnloadNow(void);
HRESULT WINAPI PrxDllRegisterServer(void);
HRESULT WINAPI PrxDllUnregisterServer(void);
}

namespace {
const comlite::ObjectMapEntry kObjectMap = {&CLSID_TvxPcXsq, &CTvxPcXsq::CreateInstance, IDR_TVXPCXSQ};

// Reading the logging configuration creates a COM object and may load DLLs,
// which must not happen under the loader lock, so it runs at the first call
// into an export instead of in DllMain.
void StartUp()
{
    ZelLogStartUp();
}
} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (!PrxDllMain(instance, reason, reserved))
        return FALSE;
    // The log systems are released at an explicit unload only.
    comlite::ModuleMain(instance, reason, reserved, &kObjectMap, &LIBID_ZELXSQLib, nullptr, &ZelLogShutDown);
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return comlite::ComEntry([&] {
        StartUp();
        if (PrxDllGetClassObject(rclsid, riid, ppv) == S_OK)
            return S_OK;
        return comlite::g_module.GetClassObject(rclsid, riid, ppv);
    });
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow(void)
{
    return comlite::ComEntry([] {
        StartUp();
        if (PrxDllCanUnloadNow() != S_OK)
            return S_FALSE;
        return comlite::g_module.GetLockCount() == 0 ? S_OK : S_FALSE;
    });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer(void)
{
    return comlite::ComEntry([] {
        StartUp();
        HRESULT hr = PrxDllRegisterServer();
        if (FAILED(hr))
            return hr;
        return comlite::g_module.RegisterServer();
    });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer(void)
{
    return comlite::ComEntry([] {
        StartUp();
        PrxDllUnregisterServer();
        return comlite::g_module.UnregisterServer();
    });
}

// Per-user registration, as "regsvr32 /n /i:user" calls it.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdLine)
{
    return comlite::ComEntry([&] {
        StartUp();
        return comlite::g_module.Install(install != FALSE, cmdLine, &PrxDllRegisterServer, &PrxDllUnregisterServer);
    });
}
