// Where the error log goes: the common application-data folder on NT 6 and
// later, created with access entries that let every user write logs but not
// change the folder's permissions; the "Torva" value before NT 6. The
// platform calls are replaced so that nothing machine-wide is touched.
#include "ErrorLogFolder.h"
#include "QxLogUtil.h"
#include "SecurityAttributes.h"
#include "PluginTest.h"
#include "TestDir.h"
#include <sddl.h>
#include <shlobj.h>
#include <string>
#include <vector>

namespace {

using qxLogSys::CErrorLogFolder;
using qxLogSys::Common::CSecurityAttributes;

// What the replaced platform answers, and what it saw.
struct FakePlatform {
    // Once SetUp has filled in appData, the defaults describe a machine on which Resolve succeeds,
    // so a test changes just the answer it is about.
    bool versionFails = false;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 6;
    bool appDataFails = false;
    std::wstring appData;
    bool createRefuses = false;
    int creates = 0;
    std::wstring createdPath;
    bool hadSecurity = false;
    // This and the two DACL flags start at the opposite of what the tests expect, so a check
    // cannot pass on a value nobody wrote.
    BOOL inheritHandle = TRUE;
    std::vector<std::pair<std::string, ACCESS_ALLOWED_ACE>> entries;
    BOOL daclPresent = FALSE;
    BOOL daclDefaulted = TRUE;
};
// The platform table holds plain function pointers with no context argument, so the fakes reach
// their state through this global. It must point at a live FakePlatform before Resolve is called
// with kFake.
FakePlatform* g_fake = nullptr;

BOOL FakeVersion(OSVERSIONINFOW* v)
{
    if (g_fake->versionFails)
        return FALSE;
    v->dwPlatformId = g_fake->platformId;
    v->dwMajorVersion = g_fake->major;
    return TRUE;
}

BOOL FakeAppData(wchar_t* folder)
{
    if (g_fake->appDataFails)
        return FALSE;
    wcsncpy(folder, g_fake->appData.c_str(), MAX_PATH - 1);
    return TRUE;
}

// Reads back the access list of the descriptor it is handed, then creates
// the folder (Wine would not keep that list on the folder itself).
int FakeCreate(const wchar_t* path, const SECURITY_ATTRIBUTES* sa)
{
    // Counted and recorded before the refusal below, so a refused creation still shows as one
    // attempt.
    ++g_fake->creates;
    g_fake->createdPath = path;
    g_fake->hadSecurity = sa && sa->lpSecurityDescriptor;
    if (g_fake->hadSecurity) {
        g_fake->inheritHandle = sa->bInheritHandle;
        PACL acl = nullptr;
        GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &g_fake->daclPresent, &acl, &g_fake->daclDefaulted);
        for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(acl, i, &ace))
                continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            LPWSTR text = nullptr;
            // An entry of another type, or one whose SID cannot be converted, stays in the list as
            // "?", so it upsets the count or the SID comparison instead of vanishing.
            std::string sid = "?";
            if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &text)) {
                sid = Wide2Utf8(text);
                LocalFree(text);
            }
            // The copy holds the header, the mask and the first DWORD of the SID; the rest of the
            // SID is left behind, so its text form has to be taken above, while the ACL is at
            // hand.
            g_fake->entries.emplace_back(sid, *allowed);
        }
    }
    if (g_fake->createRefuses)
        return ERROR_ACCESS_DENIED;
    // Makes missing parents too and returns a Win32 error code, ERROR_SUCCESS when the folder was
    // created. A file already at the path makes it fail, which one of the failure cases uses.
    return SHCreateDirectoryExW(nullptr, path, nullptr);
}

const CErrorLogFolder::CPlatform kFake = {FakeVersion, FakeAppData, FakeCreate};

class LogErrorFolder : public TempDirTest {
protected:
    void SetUp() override
    {
        // The test framework builds a new fixture for each test, so m_fake starts from its
        // defaults and its counter from zero.
        m_fake.appData = m_dir.Path();
        g_fake = &m_fake;
    }
    // m_fake dies with the fixture, so the global must not go on pointing at it.
    void TearDown() override { g_fake = nullptr; }
    std::wstring Expected() const { return m_dir.Path() + L"\\Vantrel Corporation\\Tarvix"; }

    FakePlatform m_fake;
};

TEST_F(LogErrorFolder, OnNt6MissingFolderIsCreatedWithItsParents)
{
    EXPECT_EQ(CErrorLogFolder::Resolve(kFake), Expected());
    EXPECT_EQ(m_fake.creates, 1);
    EXPECT_EQ(m_fake.createdPath, Expected());
    DWORD attributes = GetFileAttributesW(Expected().c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so the bit test alone
    // would accept a missing path.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(LogErrorFolder, FolderIsCreatedUnderAccessEntriesThatLetUsersWriteButNotChangePermissions)
{
    CErrorLogFolder::Resolve(kFake);
    // The checks below read fields that FakeCreate fills in only when it gets a descriptor, so the
    // test stops here without one.
    ASSERT_TRUE(m_fake.hadSecurity) << "the folder must not get default security";
    EXPECT_TRUE(m_fake.daclPresent);
    EXPECT_FALSE(m_fake.daclDefaulted);
    EXPECT_FALSE(m_fake.inheritHandle);
    struct Expect {
        const char* sid;
        bool fullControl;
    } expected[] = {
        {"S-1-5-11", false},     // Authenticated Users
        {"S-1-5-18", true},      // Local System
        {"S-1-5-32-544", true},  // Administrators
        {"S-1-5-32-545", false}, // Users
    };
    ASSERT_EQ(m_fake.entries.size(), 4u);
    // Entries are compared by position, so the order of the access list is part of what is fixed
    // here, not just its contents.
    for (size_t i = 0; i < 4; ++i) {
        const ACCESS_ALLOWED_ACE& ace = m_fake.entries[i].second;
        EXPECT_EQ(m_fake.entries[i].first, expected[i].sid);
        EXPECT_EQ(ace.Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace.Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << expected[i].sid;
        if (expected[i].fullControl) {
            EXPECT_EQ(ace.Mask, static_cast<ACCESS_MASK>(GENERIC_ALL)) << expected[i].sid;
            continue;
        }
        // Create, read, write and delete files; list and traverse the folder.
        const ACCESS_MASK needed[] = {FILE_READ_DATA, FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_READ_EA, FILE_WRITE_EA,
            FILE_EXECUTE, FILE_READ_ATTRIBUTES, FILE_WRITE_ATTRIBUTES, DELETE, READ_CONTROL, SYNCHRONIZE};
        for (ACCESS_MASK right : needed)
            EXPECT_EQ(ace.Mask & right, right) << expected[i].sid << " lacks 0x" << std::hex << right;
        // Neither permissions nor owner, nor anything that implies them.
        const ACCESS_MASK refused[] = {WRITE_DAC, WRITE_OWNER, GENERIC_ALL, GENERIC_WRITE, FILE_DELETE_CHILD,
            ACCESS_SYSTEM_SECURITY, MAXIMUM_ALLOWED};
        // FILE_DELETE_CHILD is in this list because on a directory it permits deleting an entry
        // whatever the entry's own permissions say.
        for (ACCESS_MASK right : refused)
            EXPECT_EQ(ace.Mask & right, 0u) << expected[i].sid << " has 0x" << std::hex << right;
    }
}

TEST_F(LogErrorFolder, ExistingFolderIsUsedAsItIs)
{
    // Made directly and not through FakeCreate, so the counter stays at zero unless Resolve itself
    // asks for a creation.
    SHCreateDirectoryExW(nullptr, Expected().c_str(), nullptr);
    EXPECT_EQ(CErrorLogFolder::Resolve(kFake), Expected());
    EXPECT_EQ(m_fake.creates, 0);
}

TEST_F(LogErrorFolder, FailuresLeaveNoFolder)
{
    struct Case {
        const char* name;
        void (*arrange)(FakePlatform&, const std::wstring& dir);
        // Tells how far Resolve got: 0 when it gave up before creating, 1 when creation was tried
        // and failed. The long path does not depend on the temp folder: a separator, 240 p's and
        // the 27 characters of "\Vantrel Corporation\Tarvix" make 268, already past the 260 of
        // MAX_PATH.
        int creates;
    } cases[] = {
        {"version unreadable", [](FakePlatform& f, const std::wstring&) { f.versionFails = true; }, 0},
        {"no common folder", [](FakePlatform& f, const std::wstring&) { f.appDataFails = true; }, 0},
        {"path too long",
            [](FakePlatform& f, const std::wstring& dir) { f.appData = dir + L"\\" + std::wstring(240, L'p'); }, 0},
        {"creation refused", [](FakePlatform& f, const std::wstring&) { f.createRefuses = true; }, 1},
        {"a file in its place",
            [](FakePlatform&, const std::wstring& dir) {
                SHCreateDirectoryExW(nullptr, (dir + L"\\Vantrel Corporation").c_str(), nullptr);
                WriteAllBytes(dir + L"\\Vantrel Corporation\\Tarvix", {'x'});
            },
            1},
    };
    for (const Case& c : cases) {
        // A new folder and fake for each case keep one case's files and counts out of the next.
        CTestDir dir;
        FakePlatform fake;
        fake.appData = dir.Path();
        c.arrange(fake, dir.Path());
        g_fake = &fake;
        EXPECT_EQ(CErrorLogFolder::Resolve(kFake), L"") << c.name;
        EXPECT_EQ(fake.creates, c.creates) << c.name;
    }
    // The global still points at the last case's local, which is gone by now.
    g_fake = &m_fake;
}

TEST_F(LogErrorFolder, BeforeNt6TheRegistryNamesTheFolderAndNothingIsCreated)
{
    // Without the value (this prefix has none) there is no folder, and the
    // common folder is not even asked for.
    struct Case {
        // The third pair has major version 6 but not the NT platform, so the major number alone
        // cannot select the common folder.
        DWORD platformId;
        DWORD major;
    } cases[] = {{VER_PLATFORM_WIN32_NT, 5}, {VER_PLATFORM_WIN32_NT, 4}, {VER_PLATFORM_WIN32_WINDOWS, 6}};
    for (const Case& c : cases) {
        m_fake.platformId = c.platformId;
        m_fake.major = c.major;
        m_fake.appDataFails = true;
        EXPECT_EQ(CErrorLogFolder::Resolve(kFake), L"");
        EXPECT_EQ(m_fake.creates, 0);
    }
}

TEST_F(LogErrorFolder, ErrorLogPathJoinsTheFolderAndTheFileNameWithin260Characters)
{
    EXPECT_EQ(qxLogSys::CQxLogUtil::ErrorLogPath(L"ZelXsq.log", kFake), Expected() + L"\\ZelXsq.log");
    // The call before shows that the folder itself fits, so the empty result here comes from the
    // name: 250 characters, a separator and the 27 fixed ones make 278.
    EXPECT_EQ(qxLogSys::CQxLogUtil::ErrorLogPath(std::wstring(250, L'z').c_str(), kFake), L"");
    m_fake.appDataFails = true;
    EXPECT_EQ(qxLogSys::CQxLogUtil::ErrorLogPath(L"ZelXsq.log", kFake), L"");
}

// The error-log file and its mutex: every user may use them, only System
// and Administrators may change their permissions or owner.
TEST(LogSharedObjectSecurity, UsersMayUseTheErrorLogFileAndMutexButNotChangeTheirPermissions)
{
    struct Case {
        const char* name;
        const CSecurityAttributes::Grant* grants;
        bool inheritHandle;
        std::vector<ACCESS_MASK> needed;
    } cases[] = {
        {"file", CSecurityAttributes::kErrorLogFileGrants, false,
            {FILE_READ_DATA, FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_READ_ATTRIBUTES, FILE_WRITE_ATTRIBUTES, DELETE,
                READ_CONTROL, SYNCHRONIZE}},
        {"mutex", CSecurityAttributes::kErrorLogMutexGrants, true, {SYNCHRONIZE, MUTEX_MODIFY_STATE, READ_CONTROL}},
    };
    // Both arrays run parallel to the four grants handed to the constructor, in the same order for
    // file and mutex.
    const char* const sids[] = {"S-1-5-11", "S-1-5-18", "S-1-5-32-544", "S-1-5-32-545"};
    const bool fullControl[] = {false, true, true, false};
    for (const Case& c : cases) {
        CSecurityAttributes security(c.grants, 4, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, c.inheritHandle);
        SECURITY_ATTRIBUTES* sa = security.Get();
        ASSERT_NE(sa, nullptr) << c.name;
        EXPECT_EQ(sa->bInheritHandle, c.inheritHandle ? TRUE : FALSE) << c.name;
        BOOL present = FALSE, defaulted = TRUE;
        PACL acl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &present, &acl, &defaulted));
        // A DACL that is present but null grants everyone full access, so presence alone is not
        // enough; GetAce below needs the pointer as well.
        ASSERT_TRUE(present && acl) << c.name;
        ASSERT_EQ(acl->AceCount, 4) << c.name;
        for (DWORD i = 0; i < 4; ++i) {
            void* entry = nullptr;
            ASSERT_TRUE(GetAce(acl, i, &entry));
            const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            LPWSTR text = nullptr;
            ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<PSID>(const_cast<DWORD*>(&ace->SidStart)), &text));
            EXPECT_EQ(Wide2Utf8(text), sids[i]) << c.name;
            LocalFree(text);
            EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << c.name << " " << sids[i];
            if (fullControl[i]) {
                EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(GENERIC_ALL)) << c.name << " " << sids[i];
                continue;
            }
            for (ACCESS_MASK right : c.needed)
                EXPECT_EQ(ace->Mask & right, right) << c.name << " " << sids[i] << " lacks 0x" << std::hex << right;
            // Shorter than the folder's list: FILE_DELETE_CHILD has a meaning for directories
            // only, and GENERIC_WRITE is not tested here.
            const ACCESS_MASK refused[] = {WRITE_DAC, WRITE_OWNER, GENERIC_ALL, ACCESS_SYSTEM_SECURITY, MAXIMUM_ALLOWED};
            for (ACCESS_MASK right : refused)
                EXPECT_EQ(ace->Mask & right, 0u) << c.name << " " << sids[i] << " has 0x" << std::hex << right;
        }
    }
}

} // namespace
