// Per-user registration: the registrar's remap of HKCR and
// HKLM\Software\Classes to a classes key of the caller's, and the DllInstall
// command lines the plug-in refuses. Runs in a private copy of the prefix.
#include "NamedCase.h"
#include "Registrar.h"
#include "WinHandles.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

const wchar_t kTestRoot[] = L"Software\\ZelXsqRegistrarTest";

// A fresh key under HKCU standing in for HKCU\Software\Classes.
class RemappedClasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what a run that ended before TearDown may have left, so each test starts from an
        // empty tree. The result is ignored because the key is normally absent.
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      m_hKey.Put(), nullptr),
            ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The handle is closed before the delete: Windows keeps a deleted key pending while a
        // handle to it is open, and the next SetUp could then fail to create it again.
        m_hKey.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot);
    }
    HRESULT Run(const std::wstring& script, bool registering)
    {
        // Each run gets a registrar of its own, so unregistering can rely only on the script and
        // the registry, not on state kept from registering. The mapping is set before the script
        // runs.
        comlite::CRegistrar registrar;
        registrar.MapClassesRoot(m_hKey.Get());
        return registrar.Run(script, registering);
    }
    std::wstring Read(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) const
    {
        wchar_t data[256] = {};
        // The size is in bytes and holds back one element, so the zeroed last one still ends the
        // string: of 512 bytes, 510 are offered. A value that is absent, too long or not REG_SZ
        // gives "<missing>".
        DWORD size = sizeof(data) - sizeof(wchar_t);
        if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
            return L"<missing>";
        return data;
    }
    bool Exists(HKEY root, const std::wstring& key) const
    {
        win::CRegKey h;
        return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, h.Put()) == ERROR_SUCCESS;
    }
    win::CRegKey m_hKey;
};

struct RemapCase : CNamedCase<> {
    const wchar_t* script;
};

// By name: the bytes gtest prints otherwise are pointers, which move with every build.

class RemapCases : public RemappedClasses, public ::testing::WithParamInterface<RemapCase> {};

// Both scripts must end at the same key, CLSID\Zel.RemapProbe below kTestRoot, which lets one test
// body check either root.
const RemapCase kRemapCases[] = {
    {"ClassesRoot", L"HKCR { NoRemove CLSID { ForceRemove Zel.RemapProbe = s 'probe' { val Mode = s 'Both' } } }"},
    {"MachineClasses",
        L"HKLM { NoRemove Software { NoRemove Classes { NoRemove CLSID { ForceRemove Zel.RemapProbe = s 'probe' "
        L"{ val Mode = s 'Both' } } } } }"},
};

TEST_P(RemapCases, KeysGoBelowTheClassesKeyAndAreRemovedAgain)
{
    ASSERT_EQ(Run(GetParam().script, true), S_OK);
    const std::wstring mapped = std::wstring(kTestRoot) + L"\\CLSID\\Zel.RemapProbe";
    EXPECT_EQ(Read(HKEY_CURRENT_USER, mapped), L"probe");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, mapped, L"Mode"), L"Both");
    // HKCR merges the machine's and the user's Software\Classes, so this catches a write to either
    // real one. kTestRoot lies outside that view.
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"CLSID\\Zel.RemapProbe"));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\Zel.RemapProbe"));

    ASSERT_EQ(Run(GetParam().script, false), S_OK);
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, mapped));
    // NoRemove: the shared container stays.
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, std::wstring(kTestRoot) + L"\\CLSID"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, RemapCases, ::testing::ValuesIn(kRemapCases), CaseName());

TEST_F(RemappedClasses, MachineKeysOutsideClassesStayMachineKeys)
{
    // Only Classes moves; another machine key is written where the script says.
    ASSERT_EQ(Run(L"HKLM { NoRemove Software { ZelXsqRegistrarTest = s 'machine' NoRemove Classes { "
                  L"Zel.RemapProbe = s 'probe' } } }",
                  true),
        S_OK);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, std::wstring(kTestRoot) + L"\\Zel.RemapProbe"), L"probe");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\ZelXsqRegistrarTest"), L"machine");
    ASSERT_EQ(Run(L"HKLM { NoRemove Software { ZelXsqRegistrarTest = s 'machine' NoRemove Classes { "
                  L"Zel.RemapProbe = s 'probe' } } }",
                  false),
        S_OK);
    // This key carries no NoRemove, so unregistering deletes it while Software above it stays.
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, L"Software\\ZelXsqRegistrarTest"));
}

TEST(DllInstall, RefusesEveryCommandLineButUser)
{
    const win::CModule module(LoadLibraryW(L"ZelXsq.dll"));
    ASSERT_TRUE(module);
    typedef HRESULT(STDAPICALLTYPE * InstallFn)(BOOL, LPCWSTR);
    InstallFn install = reinterpret_cast<InstallFn>(reinterpret_cast<void*>(GetProcAddress(module.Get(), "DllInstall")));
    ASSERT_NE(install, nullptr);
    // "users" and "user x" begin with the accepted word, so a mere prefix comparison would fail
    // here. The cast on nullptr gives the list a single element type to deduce.
    for (const wchar_t* line : {static_cast<const wchar_t*>(nullptr), L"", L"machine", L"users", L"user x"}) {
        EXPECT_EQ(install(TRUE, line), E_INVALIDARG) << (line ? line : L"(null)");
        EXPECT_EQ(install(FALSE, line), E_INVALIDARG) << (line ? line : L"(null)");
    }
}

} // namespace
