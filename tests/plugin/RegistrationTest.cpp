// Self-registration through regsvr32, checked by reading the registry back.
// Runs in a private copy of the prefix: it unregisters the plug-in.
#include "PluginTest.h"
#include "TestDir.h"
#include "WinHandles.h"

namespace {

// Runs regsvr32 on the plug-in DLL and compares the result with the keys and values expected under
// HKEY_CLASSES_ROOT. RunRegsvr32 waits for the child process, so the registry is read only after
// the run has ended. The registry is state shared by the tests: each one sets up what it needs by
// registering, unregistering or planting a key, and each finishes with the plug-in registered.
// Type library lookups go through the same registration.
const wchar_t kClassKey[] = L"CLSID\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}";

std::wstring DllPath()
{
    return BinDir() + L"\\ZelXsq.dll";
}

// Returns the exit code, 0 meaning success, or the Windows error if the process could not start.
// The /s switch keeps regsvr32 from showing message boxes that would wait for a user.
DWORD RunRegsvr32(const std::wstring& args)
{
    std::wstring command = L"regsvr32.exe /s " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError();
    // After 60 seconds the wait gives up; a process still running then reports STILL_ACTIVE (259),
    // which the callers see as a failure.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    win::CHandle(pi.hThread).Reset();
    win::CHandle(pi.hProcess).Reset();
    return code;
}

// Any failure to open counts as absent, not just a missing key.
bool KeyExists(const std::wstring& key)
{
    win::CRegKey h;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, h.Put()) == ERROR_SUCCESS;
}

// The value's string, or "<missing>".
std::wstring ReadString(const std::wstring& key, const wchar_t* name)
{
    wchar_t data[1024];
    // In bytes, not characters: 2048 for this buffer. A longer value makes the query fail and is
    // reported as "<missing>".
    DWORD size = sizeof(data);
    DWORD type = 0;
    win::CRegKey h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, h.Put()) != ERROR_SUCCESS)
        return L"<missing>";
    // A null name reads the key's default value.
    LONG rc = RegQueryValueExW(h.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    h.Reset();
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return L"<missing>";
    return data;
}

TEST(Registration, Regsvr32WritesEveryEntryAndTheTypeLibrary)
{
    // Unregistering first makes sure that entries left from an earlier registration cannot satisfy
    // the checks.
    ASSERT_EQ(RunRegsvr32(L"/u \"" + DllPath() + L"\""), 0u);
    ASSERT_EQ(RunRegsvr32(L"\"" + DllPath() + L"\""), 0u);
    const std::wstring cls = kClassKey;
    struct Case {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } cases[] = {
        {L"ZelXsq.TvxPcXsq.1", nullptr, L"TvxPcXsq Class"},
        {L"ZelXsq.TvxPcXsq.1\\CLSID", nullptr, L"{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}"},
        {L"ZelXsq.TvxPcXsq", nullptr, L"TvxPcXsq Class"},
        {L"ZelXsq.TvxPcXsq\\CLSID", nullptr, L"{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}"},
        {L"ZelXsq.TvxPcXsq\\CurVer", nullptr, L"ZelXsq.TvxPcXsq.1"},
        {cls, nullptr, L"TvxPcXsq Class"},
        {cls + L"\\ProgID", nullptr, L"ZelXsq.TvxPcXsq.1"},
        {cls + L"\\VersionIndependentProgID", nullptr, L"ZelXsq.TvxPcXsq"},
        {cls + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {cls + L"\\TypeLib", nullptr, L"{A98E2F28-3DE0-4C4F-8BFE-6D9FD866BDD6}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadString(c.key, c.name), c.value) << Wide2Utf8(c.key);
    std::wstring server = ReadString(cls + L"\\InprocServer32", nullptr);
    // Windows paths ignore case, so the spelling written by the DLL may differ in case from ours.
    EXPECT_EQ(_wcsicmp(server.c_str(), DllPath().c_str()), 0) << Wide2Utf8(server);

    ITypeLib* lib = nullptr;
    // The library is found through its registry entries, so this covers them without reading them
    // one by one.
    EXPECT_EQ(LoadRegTypeLib(LIBID_ZELXSQLib, 1, 0, 0, &lib), S_OK);
    if (lib)
        lib->Release();
    // The proxy/stub of ITvxPcXsq is registered too.
    EXPECT_TRUE(KeyExists(L"Interface\\{24889153-9F64-49CE-833A-18C5D6BDD739}\\ProxyStubClsid32"));
}

TEST(Registration, UnregisteringRemovesOurKeysButKeepsClsidRoot)
{
    ASSERT_EQ(RunRegsvr32(L"\"" + DllPath() + L"\""), 0u);
    // Something of our own below the class key goes with it (ForceRemove).
    win::CRegKey extra;
    // Planted by the test, not by registration, to see whether the whole subtree is removed.
    RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\Extra").c_str(), 0, nullptr, 0, KEY_WRITE,
        nullptr, extra.Put(), nullptr);
    // Closed before regsvr32 runs, so that no handle of ours stays open on a key about to be
    // deleted.
    extra.Reset();
    ASSERT_EQ(RunRegsvr32(L"/u \"" + DllPath() + L"\""), 0u);
    EXPECT_FALSE(KeyExists(L"ZelXsq.TvxPcXsq.1"));
    EXPECT_FALSE(KeyExists(L"ZelXsq.TvxPcXsq"));
    EXPECT_FALSE(KeyExists(kClassKey));
    // The CLSID root holds the classes of every other component and must survive.
    EXPECT_TRUE(KeyExists(L"CLSID"));
    ITypeLib* lib = nullptr;
    EXPECT_NE(LoadRegTypeLib(LIBID_ZELXSQLib, 1, 0, 0, &lib), S_OK);
    if (lib)
        lib->Release();
    // Registering again restores everything.
    ASSERT_EQ(RunRegsvr32(L"\"" + DllPath() + L"\""), 0u);
    EXPECT_TRUE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(std::wstring(kClassKey) + L"\\Extra"));
}

TEST(Registration, ForceRemoveDropsStaleEntriesOnReregistration)
{
    win::CRegKey stale;
    // RegCreateKeyExW also makes missing parent keys, so this works whether or not the class is
    // registered at this point.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\Stale").c_str(), 0, nullptr, 0,
                  KEY_WRITE, nullptr, stale.Put(), nullptr),
        ERROR_SUCCESS);
    stale.Reset();
    ASSERT_EQ(RunRegsvr32(L"\"" + DllPath() + L"\""), 0u);
    // The class key is dropped with its subkeys before being written anew; merely overwriting the
    // entries would leave Stale behind.
    EXPECT_FALSE(KeyExists(std::wstring(kClassKey) + L"\\Stale"));
    EXPECT_TRUE(KeyExists(std::wstring(kClassKey) + L"\\InprocServer32"));
}

} // namespace
