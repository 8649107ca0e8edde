#include "PluginErrorLog.h"
#include <windows.h>
#include <shlobj.h>

std::wstring PluginErrorLogPath()
{
    wchar_t common[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE))
        return std::wstring();
    return std::wstring(common) + L"\\Vantrel Corporation\\Tarvix\\ZelXsq.log";
}
