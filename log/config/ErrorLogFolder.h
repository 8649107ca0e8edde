// The machine-wide folder of the error log: under the common application
// data on NT 6 and later, created so that every user can write logs into it;
// on earlier systems the folder that the registry value "Torva" names.
#pragma once
#include <windows.h>
#include <string>

namespace qxLogSys {

class CErrorLogFolder {
public:
    // The platform calls the resolution makes; tests put their own in.
    struct CPlatform {
        using GetVersion = BOOL (*)(OSVERSIONINFOW* version);
        using GetCommonAppData = BOOL (*)(wchar_t* folder);
        // Answers like GetVersionExW.
        GetVersion getVersion;
        // Fills a buffer of MAX_PATH characters with the folder for
        // application data common to all users, creating it if missing.
        GetCommonAppData getCommonAppData;
        // Creates the folder with its missing parents; answers like
        // SHCreateDirectoryExW.
        int (*createFolder)(const wchar_t* path, const SECURITY_ATTRIBUTES* security);
    };
    static const CPlatform kSystem;

    // The folder without a trailing backslash; empty when it cannot be had.
    static std::wstring Resolve(const CPlatform& platform = kSystem);

    static const wchar_t kMakerFolder[];
    static const wchar_t kProductFolder[];
    static const wchar_t kLegacyKey[];
    static const wchar_t kLegacyValue[];
};

} // namespace qxLogSys
