// The external log module: found through "TvxLogModulePath" under a
// redirected HKLM, loaded at the first message it can take, kept for the
// process. Once loaded it stays, so each test runs in a process of its own
// (as CTest runs them) and makes its own sequence of messages.
#include "ExternalLogModule.h"
#include "MachineKeyOverride.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "TestDir.h"
#include "WinHandles.h"

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Vantrel Corporation\\Tarvix";
const wchar_t kValue[] = L"TvxLogModulePath";

class LogExternalModule : public TempDirTest {
protected:
    LogExternalModule() : m_output(m_dir.File(L"vtvxlog.txt")), m_env(L"ZEL_VTVXLOG_FILE", m_output) {}

    // The path value as the administrator enters it: a string.
    std::unique_ptr<CScopedRegValue> Configure(const std::wstring& path)
    {
        return std::unique_ptr<CScopedRegValue>(new CScopedRegValue(HKEY_LOCAL_MACHINE, kKey, kValue, REG_SZ,
            path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))));
    }

    std::vector<std::string> Messages() const { return ReadLines(m_output); }

    CMachineKeyOverride m_machine;
    std::wstring m_output;
    CScopedEnv m_env;
};

TEST_F(LogExternalModule, WithoutTheValueMessagesAreDroppedAndTheValueIsLookedForAgainEachTime)
{
    ASSERT_TRUE(m_machine.IsActive());
    LogToModule("dropped %d", 1);
    EXPECT_EQ(GetModuleHandleW(L"vtvxlog.dll"), nullptr);
    {
        // A key without the value drops the message too.
        CScopedRegValue other(HKEY_LOCAL_MACHINE, kKey, L"Other", REG_SZ, L"x", 4);
        LogToModule("dropped %d", 2);
    }
    EXPECT_FALSE(FileExists(m_output));
    // Configured while the process runs: the next message goes out.
    auto value = Configure(BinDir() + L"\\vtvxlog.dll");
    LogToModule("taken %d", 3);
    EXPECT_NE(GetModuleHandleW(L"vtvxlog.dll"), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"format=taken %d|taken 3"});
    // Once loaded, the library stays, whatever the registry says later.
    value.reset();
    LogToModule("still %s", "there");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"format=taken %d|taken 3", "format=still %s|still there"}));
}

TEST_F(LogExternalModule, LibraryWithoutTheEntryPointStaysLoadedAndMessagesAreDropped)
{
    ASSERT_TRUE(m_machine.IsActive());
    auto value = Configure(BinDir() + L"\\vtvxlog_noentry.dll");
    LogToModule("lost %d", 1);
    HMODULE loaded = GetModuleHandleW(L"vtvxlog_noentry.dll");
    EXPECT_NE(loaded, nullptr);
    // The path is not read again: pointing it at a working library now
    // changes nothing for this process.
    value.reset();
    value = Configure(BinDir() + L"\\vtvxlog.dll");
    LogToModule("lost %d", 2);
    EXPECT_EQ(GetModuleHandleW(L"vtvxlog_noentry.dll"), loaded);
    EXPECT_EQ(GetModuleHandleW(L"vtvxlog.dll"), nullptr);
    EXPECT_FALSE(FileExists(m_output));
}

TEST_F(LogExternalModule, LibraryThatDoesNotLoadDropsTheMessageAndIsTriedAgain)
{
    ASSERT_TRUE(m_machine.IsActive());
    {
        auto missing = Configure(m_dir.File(L"no such library.dll"));
        LogToModule("lost %d", 1);
    }
    auto value = Configure(BinDir() + L"\\vtvxlog.dll");
    LogToModule("taken %d", 2);
    EXPECT_EQ(Messages(), std::vector<std::string>{"format=taken %d|taken 2"});
}

TEST_F(LogExternalModule, FormatAndArgumentsReachTheEntryPointUnchanged)
{
    ASSERT_TRUE(m_machine.IsActive());
    auto value = Configure(BinDir() + L"\\vtvxlog.dll");
    LogToModule("spTvxSysInfo->getTvxVersion(&nTvxVersion) is failed %x", 0x80004005);
    LogToModule("nTvxVersion is invalid %d", -5);
    LogToModule("%s and %d and %x", "text", 7, 0xABCu);
    LogToModule("no arguments at all");
    const std::vector<std::string> expected = {
        "format=spTvxSysInfo->getTvxVersion(&nTvxVersion) is failed %x|"
        "spTvxSysInfo->getTvxVersion(&nTvxVersion) is failed 80004005",
        "format=nTvxVersion is invalid %d|nTvxVersion is invalid -5",
        "format=%s and %d and %x|text and 7 and abc",
        "format=no arguments at all|no arguments at all",
    };
    EXPECT_EQ(Messages(), expected);
}

TEST(LogExternalModulePath, IsTheValueUpToItsFirstZeroWhateverItsType)
{
    CMachineKeyOverride machine;
    ASSERT_TRUE(machine.IsActive());
    const char text[] = "C:\\Host\\vtvxlog.dll";
    const char withTail[] = "C:\\a.dll\0tail";
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        bool read;
        std::string path;
    } cases[] = {
        {"string", REG_SZ, text, sizeof text, true, text},
        {"string without its zero", REG_SZ, text, sizeof text - 1, true, text},
        {"data after the first zero", REG_BINARY, withTail, sizeof withTail, true, "C:\\a.dll"},
        {"empty", REG_SZ, "", 1, true, ""},
        {"missing", REG_NONE, nullptr, 0, false, ""},
    };
    for (const Case& c : cases) {
        // Written through the narrow call, as the value is read.
        win::CRegKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel Corporation\\Tarvix", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
        if (c.type == REG_NONE)
            RegDeleteValueA(key.Get(), "TvxLogModulePath");
        else
            RegSetValueExA(key.Get(), "TvxLogModulePath", 0, c.type, static_cast<const BYTE*>(c.data), c.size);
        key.Reset();
        std::string path = "unchanged";
        EXPECT_EQ(ReadLogModulePath(path), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(path, c.path) << c.name;
        }
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel Corporation");
    std::string path;
    EXPECT_FALSE(ReadLogModulePath(path)) << "no key";
}

} // namespace
