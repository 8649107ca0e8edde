#include "ExternalLogModule.h"
#include "LastErrorKeeper.h"
#include "WinHandles.h"
#include "WinLock.h"
#include <windows.h>
#include <vector>

namespace {

const char kKey[] = "SOFTWARE\\Vantrel Corporation\\Tarvix";
const char kValue[] = "TvxLogModulePath";
const char kEntryPoint[] = "vtvxlog";

typedef void(__cdecl* VtvxLogFn)(const char* format, va_list args);

// Serialises loading, look-up and every call of the entry point.
win::CCriticalSection& Lock()
{
    static win::CCriticalSection lock;
    return lock;
}

// Kept for the life of the process once loaded; never freed.
HMODULE g_hLogModule = nullptr;
VtvxLogFn g_pfnLog = nullptr;

} // namespace

bool ReadLogModulePath(std::string& path)
{
    win::CRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<char> data(size + 1, 0);
        DWORD got = size;
        if (RegQueryValueExA(key.Get(), kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &got) ==
            ERROR_SUCCESS) {
            // The type is not tested; the data up to its first zero is the path.
            path.assign(data.data(), strnlen(data.data(), got));
            ok = true;
        }
    }
    return ok;
}

void CallLogModule(const char* format, va_list args)
{
    const CLastErrorKeeper keep;
    win::CCriticalSectionLock lock(Lock());
    if (!g_hLogModule) {
        std::string path;
        if (ReadLogModulePath(path))
            g_hLogModule = LoadLibraryA(path.c_str());
    }
    if (g_hLogModule && !g_pfnLog)
        g_pfnLog = reinterpret_cast<VtvxLogFn>(reinterpret_cast<void*>(GetProcAddress(g_hLogModule, kEntryPoint)));
    if (g_pfnLog)
        g_pfnLog(format, args);
}

void LogToModule(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CallLogModule(format, args);
    va_end(args);
}
