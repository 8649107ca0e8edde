#include "ErrorLogFolder.h"
#include "SecurityAttributes.h"
#include "WinHandles.h"
#include <shlobj.h>
#include <shlwapi.h>

namespace qxLogSys {

const wchar_t CErrorLogFolder::kMakerFolder[] = L"Vantrel Corporation";
const wchar_t CErrorLogFolder::kProductFolder[] = L"Tarvix";
const wchar_t CErrorLogFolder::kLegacyKey[] = L"SOFTWARE\\Vantrel Corporation\\Tarvix";
const wchar_t CErrorLogFolder::kLegacyValue[] = L"Torva";

namespace {

BOOL SystemVersion(OSVERSIONINFOW* version)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExW(version);
#pragma GCC diagnostic pop
}

BOOL SystemCommonAppData(wchar_t* folder)
{
    return SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE);
}

int SystemCreateFolder(const wchar_t* path, const SECURITY_ATTRIBUTES* security)
{
    return SHCreateDirectoryExW(nullptr, path, security);
}

bool IsFolder(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ResolveCommonAppData(const CErrorLogFolder::CPlatform& platform)
{
    wchar_t folder[MAX_PATH] = {};
    if (!platform.getCommonAppData(folder))
        return std::wstring();
    folder[MAX_PATH - 1] = 0;
    // PathAppendW refuses a join longer than the buffer.
    if (!PathAppendW(folder, CErrorLogFolder::kMakerFolder) || !PathAppendW(folder, CErrorLogFolder::kProductFolder))
        return std::wstring();
    if (!IsFolder(folder)) {
        Common::CSecurityAttributes security(Common::CSecurityAttributes::kLogFolderGrants, 4,
            OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, false);
        // Without its access list the folder would not be writable by every
        // user; better no error log than one that fails for most of them.
        if (!security.Get())
            return std::wstring();
        platform.createFolder(folder, security.Get());
        if (!IsFolder(folder))
            return std::wstring();
    }
    return folder;
}

std::wstring ResolveFromRegistry()
{
    win::CRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CErrorLogFolder::kLegacyKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return std::wstring();
    // At most 260 characters; a longer value, or one that is not a string, is
    // not a folder.
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (RegQueryValueExW(key.Get(), CErrorLogFolder::kLegacyValue, nullptr, &type, reinterpret_cast<BYTE*>(folder),
            &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::wstring();
    // The stored data need not end in a zero.
    folder[size / sizeof(wchar_t)] = 0;
    return folder;
}

} // namespace

const CErrorLogFolder::CPlatform CErrorLogFolder::kSystem = {SystemVersion, SystemCommonAppData, SystemCreateFolder};

std::wstring CErrorLogFolder::Resolve(const CPlatform& platform)
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!platform.getVersion(&version))
        return std::wstring();
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5)
        return ResolveCommonAppData(platform);
    return ResolveFromRegistry();
}

} // namespace qxLogSys
