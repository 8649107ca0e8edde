// Module entry points of the property handler's DLL: the class object, the
// unload query and registration, machine-wide or for the caller alone.
#include "ComEntryGuard.h"
#include "ComModule.h"
#include "HandlerClass.h"
#include "LogStartup.h"
#include "ShellColumns.h"
#include "XsqPropertyHandler.h"
#include "resource.h"
#include <shlobj.h>

namespace {
const comlite::ObjectMapEntry kObjectMap = {&kXsqPropertyHandlerClass, &CXsqPropertyHandler::CreateInstance,
    IDR_XSQPROPERTYHANDLER};

// The script's names besides the module's path: where the handler key goes,
// and the lists that make the file browser show the columns.
comlite::Replacements ScriptReplacements(bool bPerUser)
{
    return {
        {L"HANDLERS", bPerUser ? L"HKCU" : L"HKLM"},
        {L"FULLDETAILS", ShellListOf(kFullDetails)},
        {L"PREVIEWDETAILS", ShellListOf(kPreviewDetails)},
        {L"INFOTIP", ShellListOf(kInfoTip)},
    };
}

// The file browser reads a file type's lists and handler when it starts:
// tell a running one that they changed.
HRESULT AnnounceChange(HRESULT hr)
{
    if (SUCCEEDED(hr))
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return hr;
}
} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    // No type library; the log systems are released at an explicit unload only.
    comlite::ModuleMain(instance, reason, reserved, &kObjectMap, nullptr, &ScriptReplacements, &ZelLogShutDown);
    return TRUE;
}

// The log systems start at the first call into an export, not in DllMain:
// reading the configuration creates a COM object.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return comlite::ComEntry([&] {
        ZelLogStartUp();
        return comlite::g_module.GetClassObject(rclsid, riid, ppv);
    });
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow(void)
{
    return comlite::ComEntry([] { return comlite::g_module.GetLockCount() == 0 ? S_OK : S_FALSE; });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer(void)
{
    return comlite::ComEntry([] {
        ZelLogStartUp();
        return AnnounceChange(comlite::g_module.RegisterServer());
    });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer(void)
{
    return comlite::ComEntry([] {
        ZelLogStartUp();
        return AnnounceChange(comlite::g_module.UnregisterServer());
    });
}

// Per-user registration, as "regsvr32 /n /i:user" calls it.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdLine)
{
    return comlite::ComEntry([&] {
        ZelLogStartUp();
        return AnnounceChange(comlite::g_module.Install(install != FALSE, cmdLine, nullptr, nullptr));
    });
}
