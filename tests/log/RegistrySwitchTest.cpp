// Values under HKEY_LOCAL_MACHINE: the debug-break switches of the main log
// system's IQxdLog and the error-log folder before NT 6. HKLM is redirected
// to a key of the test's own, so nothing machine-wide changes.
#include "ErrorLogFolder.h"
#include "MachineKeyOverride.h"
#include "PluginTest.h"
#include "QxLogUtil.h"
#include "TestDir.h"

namespace {

using qxLogSys::CErrorLogFolder;
using qxLogSys::CQxLogUtil;

const wchar_t kTestKey[] = L"SOFTWARE\\Vantrel Corporation\\Tarvix\\PC\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}";

// The cases below store pointers to their data, so these values need addresses that outlive the
// table.
const DWORD kZero = 0, kOne = 1, kSeven = 7;
const unsigned long long kQwordOne = 1;
const wchar_t kTextOne[] = L"1";
const WORD kHalfDword = 1;

// One stored value (REG_NONE: none) and the answers of the five queries when
// it is stored under each query's own name.
struct SwitchCase {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
    bool answers[5]; // assert, warning, throw, error, judge
};

// A value stored as REG_DWORD decides the answer: zero gives false, anything else true, even when
// only two bytes are stored. A string or a qword counts as missing, so the "string 1" row repeats
// the defaults of the "missing" row.
const SwitchCase kSwitchCases[] = {
    {"missing", REG_NONE, nullptr, 0, {true, true, false, false, false}},
    {"dword 0", REG_DWORD, &kZero, 4, {false, false, false, false, false}},
    {"dword 1", REG_DWORD, &kOne, 4, {true, true, true, true, true}},
    {"dword 7", REG_DWORD, &kSeven, 4, {true, true, true, true, true}},
    {"string 1", REG_SZ, kTextOne, sizeof(kTextOne), {true, true, false, false, false}},
    {"qword 1", REG_QWORD, &kQwordOne, 8, {true, true, false, false, false}},
    {"two-byte dword", REG_DWORD, &kHalfDword, 2, {true, true, true, true, true}},
};

// The names, the defaults, the answers in each case and the query pointers in the test share one
// index order: assert, warning, throw, error, judge. A change to one array must be made in all of
// them.
const wchar_t* const kValues[] = {L"EnableBreakForAssert", L"EnableBreakForWarning", L"EnableBreakForThrow",
    L"EnableBreakForError", L"EnableBreakForJudge"};
const bool kDefaults[] = {true, true, false, false, false};

TEST(LogBreakSwitch, EachQueryReadsItsOwnValueAtTheTimeOfAsking)
{
    // Built before HKEY_LOCAL_MACHINE is redirected and before any value is stored, so settings
    // read once at construction could not satisfy the checks below.
    CQxLogUtil logSys(L"ZelLogSwitchTest", L"ZelLogSwitchTest.log", 0x1000, kTestKey);
    CMachineKeyOverride machine;
    ASSERT_TRUE(machine.IsActive());
    IQxdLog* qxd = logSys.GetQxdLog();
    EXPECT_EQ(qxd->GetLogSystem(), &logSys);
    bool (IQxdLog::*queries[])() = {&IQxdLog::IsBreakForAssert, &IQxdLog::IsBreakForWarning,
        &IQxdLog::IsBreakForThrow, &IQxdLog::IsBreakForError, &IQxdLog::IsBreakForJudge};
    // No key at all: every query gives its default.
    for (int q = 0; q < 5; ++q)
        EXPECT_EQ((qxd->*queries[q])(), kDefaults[q]) << "no key, query " << q;

    for (const SwitchCase& c : kSwitchCases) {
        for (int i = 0; i < 5; ++i) {
            CScopedRegValue value(HKEY_LOCAL_MACHINE, kTestKey, kValues[i], c.type, c.data, c.size);
            // Another value under the key must not sway the queries.
            CScopedRegValue unrelated(HKEY_LOCAL_MACHINE, kTestKey, L"EnableBreakForNothing", REG_DWORD, &kZero, 4);
            for (int q = 0; q < 5; ++q) {
                // Only the query whose own value is stored may change. With "dword 1" stored for
                // throw (i = 2), throw answers true while error keeps its default of false; with
                // "dword 0" stored for assert, assert turns false and warning stays true.
                EXPECT_EQ((qxd->*queries[q])(), q == i ? c.answers[q] : kDefaults[q])
                    << c.name << " as " << Wide2Utf8(kValues[i]) << ", query " << q;
            }
        }
    }
}

// Reports major version 5, which is below NT 6 and so selects the registry lookup.
BOOL OldVersion(OSVERSIONINFOW* v)
{
    v->dwPlatformId = VER_PLATFORM_WIN32_NT;
    v->dwMajorVersion = 5;
    return TRUE;
}
// This stub and the next one fail on purpose, so a folder name returned by Resolve cannot come
// from the application data folder or from a newly created one.
BOOL NoAppData(wchar_t*) { return FALSE; }
int NoCreate(const wchar_t*, const SECURITY_ATTRIBUTES*) { return ERROR_ACCESS_DENIED; }
const CErrorLogFolder::CPlatform kOldSystem = {OldVersion, NoAppData, NoCreate};

TEST(LogLegacyFolder, TorvaNamesTheFolderWhenItIsAStringOf260CharactersAtMost)
{
    CMachineKeyOverride machine;
    ASSERT_TRUE(machine.IsActive());
    const std::wstring folder = L"C:\\Zel Legacy\\Logs";
    // "C:\" adds 3 characters, so this path has 259 and the next one 260. With the terminating
    // zero they take 260 and 261 characters, and only the first is accepted.
    const std::wstring long259 = L"C:\\" + std::wstring(256, L'l');
    const std::wstring long260 = L"C:\\" + std::wstring(257, L'l');
    const DWORD number = 1;
    // Sizes are in bytes, two for each wchar_t. The 18 characters of the folder take 38 bytes with
    // the zero and 36 without it, and both forms must give the same path.
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        std::wstring folder;
    } cases[] = {
        {"string", REG_SZ, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * 2), folder},
        {"string without its zero", REG_SZ, folder.c_str(), static_cast<DWORD>(folder.size() * 2), folder},
        {"259 characters", REG_SZ, long259.c_str(), static_cast<DWORD>((long259.size() + 1) * 2), long259},
        {"260 characters and zero", REG_SZ, long260.c_str(), static_cast<DWORD>((long260.size() + 1) * 2), L""},
        {"not a string", REG_DWORD, &number, 4, L""},
        {"empty", REG_SZ, L"", 2, L""},
    };
    // The stored value lasts for one round, so each case starts without the value of the one
    // before.
    for (const Case& c : cases) {
        CScopedRegValue value(HKEY_LOCAL_MACHINE, CErrorLogFolder::kLegacyKey, CErrorLogFolder::kLegacyValue, c.type,
            c.data, c.size);
        EXPECT_EQ(CErrorLogFolder::Resolve(kOldSystem), c.folder) << c.name;
    }
    EXPECT_FALSE(FileExists(folder)) << "no folder is made before NT 6";
    // With no value stored, the result is an empty string, the same answer as for a value of the
    // wrong type or one that is too long.
    EXPECT_EQ(CErrorLogFolder::Resolve(kOldSystem), L"") << "value removed again";
}

} // namespace
