// The XML configuration: which factory and which ranges each file yields,
// that an unusable or unsafe file yields the defaults, and that running out
// of COM task memory for the reader's own texts is not taken for one.
#include "FileFactory.h"
#include "LogSysInfoFromXML.h"
#include "NamedCase.h"
#include "NullFactory.h"
#include "OdsFactory.h"
#include "PassThroughMallocSpy.h"
#include "PluginTest.h"
#include "TestDir.h"
#include "WinCom.h"
#include "WinHandles.h"
#include "WinResult.h"
#include <cwchar>
#include <new>

namespace {

using namespace qxLogSys;

// The factory class a row expects, which the test checks with dynamic_cast. kNull covers both a
// file that names the Null factory and one whose factory is missing, unknown or refused, so such a
// row cannot tell these apart.
enum Kind { kNull,
    kOds,
    kFile };

// One call of IsOutput on the filter that was read: passes means exactly S_OK, otherwise exactly
// E_FAIL.
struct Question {
    const wchar_t* subject;
    long level;
    bool passes;
};

// One file and what it must yield. The first string of a row initialises the CNamedCase base, so
// the members below start at the row's second value.
struct ConfigCase : CNamedCase<> {
    const char* xml; // null: no file at all
    Kind kind;
    // Compared only when kind is kFile, like location; the other rows just fill in false and an
    // empty text.
    bool autoflush;
    const wchar_t* location;
    // Whether IsEnabled must answer S_OK. It does not depend on the factory: a file with a usable
    // FILTER but no FACTORY expects kNull and still true here.
    bool tracing;
    std::vector<Question> questions;
};

// The argument must be a string literal, because it is joined to its neighbours by literal
// concatenation; pass "" for no further attributes.
#define FILE_FACTORY(attrs) \
    "<FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::COutputLogSystemFactory\" " attrs "/>"
#define ODS_FACTORY "<FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::Ods::COutputLogSystemFactory\"/>"
// Minimum and maximum are equal, so this range lets through level 10 and no other.
#define FRINGE_10 "<FILTERLIST><FILTER subject=\"CXsqFringe\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST>"

// Entity a is ten letters and each of b to i repeats the one before it ten times, so the subject
// &i; would expand to 10^9 letters. The document also names a valid Ods factory, so applying any
// of it would show as kOds instead of the expected kNull.
const char kEntityBomb[] =
    "<?xml version=\"1.0\"?><!DOCTYPE LOG [<!ENTITY a \"aaaaaaaaaa\">"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
    "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
    "<LOG>" ODS_FACTORY "<FILTERLIST><FILTER subject=\"&i;\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>";

// Some rows need working out. In LevelsReadLikeWtoi "10abc" reads as 10 and "abc" as 0, while
// "0x20" stops at the x and gives 0, so D runs from 7 to 0 and holds no level. In
// SecondFilterReplacesTheRangeHoldingItsMaximum the new maximum 8 lies inside 0 to 10, so that
// range gives way to 5 to 8: level 3 stops passing and 6 still passes. MalformedAppliesNothing
// puts a good factory and filter before the unclosed tag, to show that nothing counts until the
// whole document has parsed.
const ConfigCase kCases[] = {
    {"NoFile", nullptr, kNull, false, L"", false, {{L"CXsqFringe", 10, false}}},
    {"EmptyRoot", "<LOG/>", kNull, false, L"", false, {}},
    {"AnyRootName", "<Whatever>" ODS_FACTORY "</Whatever>", kOds, false, L"", false, {}},
    {"Ods", "<LOG>" ODS_FACTORY "</LOG>", kOds, false, L"", false, {}},
    {"Null", "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::Null::COutputLogSystemFactory\"/></LOG>",
        kNull, false, L"", false, {}},
    {"FileWithFilter", "<LOG>" FILE_FACTORY("location=\".\\Logs\"") FRINGE_10 "</LOG>", kFile, false, L".\\Logs", true,
        {{L"CXsqFringe", 10, true}, {L"CXsqFile", 10, false}, {L"cxsqfringe", 10, false}}},
    {"FileThenWrongName",
        "<LOG>" FILE_FACTORY("") "<FACTORY name=\"OutputLogSystemFactory\" "
                                 "class=\"qxLogSys::File::COutputLogSystemFactory\"/></LOG>",
        kNull, false, L"", false, {}},
    {"FileThenNoName", "<LOG>" FILE_FACTORY("") "<FACTORY class=\"qxLogSys::File::COutputLogSystemFactory\"/></LOG>",
        kNull, false, L"", false, {}},
    {"LastFactoryWins", "<LOG>" FILE_FACTORY("") ODS_FACTORY "</LOG>", kOds, false, L"", false, {}},
    {"UnknownClass", "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::File::CFileIO\"/></LOG>", kNull,
        false, L"", false, {}},
    {"ClassWithSpaceIsNotTrimmed",
        "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\" qxLogSys::Ods::COutputLogSystemFactory\"/></LOG>",
        kNull, false, L"", false, {}},
    {"AutoflushTrue", "<LOG>" FILE_FACTORY("autoflush=\"true\"") "</LOG>", kFile, true, L"", false, {}},
    {"AutoflushCapitalTrueIsOff", "<LOG>" FILE_FACTORY("autoflush=\"True\"") "</LOG>", kFile, false, L"", false, {}},
    {"AutoflushOneIsOff", "<LOG>" FILE_FACTORY("autoflush=\"1\"") "</LOG>", kFile, false, L"", false, {}},
    {"LocationKeptUnchanged", "<LOG>" FILE_FACTORY("location=\" C:\\Logs \"") "</LOG>", kFile, false, L" C:\\Logs ",
        false, {}},
    {"OtherAttributesIgnored", "<LOG>" FILE_FACTORY("colour=\"red\" location=\"desktop\"") "</LOG>", kFile, false,
        L"desktop", false, {}},
    {"FilterWithoutLevelsPassesLevelZeroOnly",
        "<LOG><FILTERLIST><FILTER subject=\"CXsqFringe\"/></FILTERLIST></LOG>", kNull, false, L"", true,
        {{L"CXsqFringe", 0, true}, {L"CXsqFringe", 10, false}}},
    {"FilterWithoutSubjectHasTheEmptyOne", "<LOG><FILTERLIST><FILTER minLevel=\"0\" maxLevel=\"20\"/></FILTERLIST></LOG>",
        kNull, false, L"", true, {{L"", 10, true}, {L"CXsqFringe", 10, false}}},
    {"LevelsReadLikeWtoi",
        "<LOG><FILTERLIST>"
        "<FILTER subject=\"A\" minLevel=\"10abc\" maxLevel=\"10xyz\"/>"
        "<FILTER subject=\"B\" minLevel=\"abc\" maxLevel=\"0\"/>"
        "<FILTER subject=\"C\" minLevel=\" -5\" maxLevel=\" -1\"/>"
        "<FILTER subject=\"D\" minLevel=\"+7\" maxLevel=\"0x20\"/>"
        "</FILTERLIST></LOG>",
        kNull, false, L"", true,
        {{L"A", 10, true}, {L"A", 9, false}, {L"B", 0, true}, {L"B", 1, false}, {L"C", -5, true}, {L"C", -3, true},
            {L"C", 0, false}, {L"D", 7, false}, {L"D", 0, false}}},
    {"SecondFilterReplacesTheRangeHoldingItsMaximum",
        "<LOG><FILTERLIST><FILTER subject=\"A\" minLevel=\"0\" maxLevel=\"10\"/>"
        "<FILTER subject=\"A\" minLevel=\"5\" maxLevel=\"8\"/></FILTERLIST></LOG>",
        kNull, false, L"", true, {{L"A", 3, false}, {L"A", 6, true}}},
    {"SeveralFilterListsAllCount",
        "<LOG><FILTERLIST><FILTER subject=\"A\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST>"
        "<FILTERLIST><FILTER subject=\"B\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>",
        kNull, false, L"", true, {{L"A", 10, true}, {L"B", 10, true}}},
    {"CommentsTextAndOtherElementsBetweenFiltersAreSkipped",
        "<LOG><!-- tracing -->text<FILTERLIST> <!-- a -->x<OTHER subject=\"B\" minLevel=\"10\" maxLevel=\"10\"/>"
        "<FILTER subject=\"A\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>",
        kNull, false, L"", true, {{L"A", 10, true}, {L"B", 10, false}}},
    {"FilterDirectlyUnderRootIsIgnored", "<LOG><FILTER subject=\"A\" minLevel=\"10\" maxLevel=\"10\"/></LOG>", kNull,
        false, L"", false, {{L"A", 10, false}}},
    {"FilterListInsideFactoryIsIgnored",
        "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::Ods::COutputLogSystemFactory\">" FRINGE_10
        "</FACTORY></LOG>",
        kOds, false, L"", false, {{L"CXsqFringe", 10, false}}},
    {"NestedDeeperIsIgnored", "<LOG><GROUP>" ODS_FACTORY FRINGE_10 "</GROUP></LOG>", kNull, false, L"", false, {}},
    {"FilterInNestedListIsIgnored",
        "<LOG><FILTERLIST><FILTERLIST><FILTER subject=\"A\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST>"
        "</FILTERLIST></LOG>",
        kNull, false, L"", false, {}},
    {"ElementNamesAreCaseSensitive",
        "<LOG><Factory name=\"IOutputLogSystemFactory\" class=\"qxLogSys::Ods::COutputLogSystemFactory\"/>"
        "<FilterList><FILTER subject=\"A\" minLevel=\"10\" maxLevel=\"10\"/></FilterList>"
        "<FILTERLIST><Filter subject=\"B\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>",
        kNull, false, L"", false, {}},
    {"AttributeNamesAreCaseSensitive",
        "<LOG><FACTORY Name=\"IOutputLogSystemFactory\" class=\"qxLogSys::Ods::COutputLogSystemFactory\"/>"
        "<FILTERLIST><FILTER Subject=\"A\" MinLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>",
        kNull, false, L"", true, {{L"", 0, true}, {L"A", 10, false}}},
    {"MalformedAppliesNothing", "<LOG>" ODS_FACTORY FRINGE_10 "<UNCLOSED></LOG>", kNull, false, L"", false,
        {{L"CXsqFringe", 10, false}}},
    {"EmptyFile", "", kNull, false, L"", false, {}},
    {"EntityBomb", kEntityBomb, kNull, false, L"", false, {}},
    {"ExternalEntity",
        "<!DOCTYPE LOG [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><LOG>" ODS_FACTORY
        "<FILTERLIST><FILTER subject=\"&x;\" minLevel=\"10\" maxLevel=\"10\"/></FILTERLIST></LOG>",
        kNull, false, L"", false, {}},
    {"ExternalSubset", "<!DOCTYPE LOG SYSTEM \"file:///etc/passwd\"><LOG>" ODS_FACTORY "</LOG>", kNull, false, L"",
        false, {}},
    {"AnyDoctypeIsRefused", "<!DOCTYPE LOG [<!ELEMENT LOG ANY>]><LOG>" ODS_FACTORY FRINGE_10 "</LOG>", kNull, false,
        L"", false, {}},
    {"XmlDeclarationAndBomAreFine", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><LOG>" ODS_FACTORY "</LOG>",
        kOds, false, L"", false, {}},
};

class LogXmlConfiguration : public TempDirTest, public ::testing::WithParamInterface<ConfigCase> {};

// Writes the row's file, reads it once and compares the factory, the filter's state and each
// question with the row.
TEST_P(LogXmlConfiguration, YieldsItsFactoryAndRanges)
{
    const ConfigCase& c = GetParam();
    const std::wstring path = m_dir.File(L"ZelXsq.log.xml");
    // A null xml leaves the path without a file, whereas an empty string makes a file of zero
    // bytes; NoFile and EmptyFile are different cases for that reason.
    if (c.xml)
        WriteAllBytes(path, std::vector<unsigned char>(c.xml, c.xml + strlen(c.xml)));
    // Held as a plain pointer so that the test can give up the last reference itself. A count of 0
    // at that Release proves that neither the factory nor the filter keeps the reader alive.
    CLogSysInfoFromXML* settings = new CLogSysInfoFromXML(path.c_str());
    CRef<IOutputLogSystemFactory> factory(settings->GetFactory());
    CRef<ILogFilter> filter(settings->GetFilter());
    // The factory and filter outlive the reader, as in start-up.
    EXPECT_EQ(settings->Release(), 0);
    ASSERT_TRUE(factory);
    ASSERT_TRUE(filter);

    // Null for the Ods and Null factories, so only the kFile branch may use it, and only after its
    // assertion.
    auto* file = dynamic_cast<File::COutputLogSystemFactory*>(factory.Get());
    switch (c.kind) {
    case kNull:
        EXPECT_NE(dynamic_cast<Null::COutputLogSystemFactory*>(factory.Get()), nullptr);
        break;
    case kOds:
        EXPECT_NE(dynamic_cast<Ods::COutputLogSystemFactory*>(factory.Get()), nullptr);
        break;
    case kFile:
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetAutoflush(), c.autoflush);
        // The location must come back as written: " C:\Logs " keeps both spaces, and ".\Logs" is
        // not resolved to a full path.
        EXPECT_EQ(file->GetLocation(), c.location);
        break;
    }
    EXPECT_EQ(filter->IsEnabled(), c.tracing ? S_OK : E_FAIL);
    for (const Question& q : c.questions) {
        // Subjects are matched with their case: in FileWithFilter, CXsqFringe passes at level 10
        // but cxsqfringe does not. The subject and level are printed on failure because one row
        // can ask several questions.
        EXPECT_EQ(filter->IsOutput(q.subject, q.level), q.passes ? S_OK : E_FAIL)
            << Wide2Utf8(q.subject) << " at " << q.level;
    }
}

// Googletest needs instance names that are unique and made of letters, digits and underscores, so
// a new row needs such a name of its own.
INSTANTIATE_TEST_SUITE_P(Files, LogXmlConfiguration, ::testing::ValuesIn(kCases), CaseName());

// A fixture without a parameter, for tests that run once and prepare the path themselves.
class LogXmlConfigurationFile : public TempDirTest {};

TEST_F(LogXmlConfigurationFile, FolderAtTheConfigurationPathYieldsTheDefaults)
{
    const std::wstring path = m_dir.File(L"ZelXsq.log.xml");
    // The path now exists but cannot be read as a document, which must end like a missing file:
    // the Null factory and a disabled filter.
    CreateDirectoryW(path.c_str(), nullptr);
    CRef<CLogSysInfoFromXML> settings(new CLogSysInfoFromXML(path.c_str()));
    CRef<IOutputLogSystemFactory> factory(settings->GetFactory());
    CRef<ILogFilter> filter(settings->GetFilter());
    EXPECT_NE(dynamic_cast<Null::COutputLogSystemFactory*>(factory.Get()), nullptr);
    EXPECT_EQ(filter->IsEnabled(), E_FAIL);
}

// Reading balances the thread's COM initialisation: a thread without COM is
// left without it, so it can still choose its apartment afterwards.
TEST_F(LogXmlConfigurationFile, ReadingLeavesTheThreadsComStateAsItWas)
{
    const std::wstring path = m_dir.File(L"ZelXsq.log.xml");
    const char xml[] = "<LOG>" ODS_FACTORY "</LOG>";
    WriteAllBytes(path, std::vector<unsigned char>(xml, xml + sizeof(xml) - 1));
    // Carries the path into the thread and the findings out, so that all expectations run on the
    // test's own thread. The starting values fail the checks if the thread never fills them in.
    struct Result {
        const std::wstring* path;
        bool ods = false;
        HRESULT after = E_FAIL;
    } result;
    result.path = &path;
    // COM initialisation belongs to a thread, so a new one is used: it certainly starts without
    // any, whatever the test's own thread has done.
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* r = static_cast<Result*>(p);
            CRef<CLogSysInfoFromXML> settings(new CLogSysInfoFromXML(r->path->c_str()));
            CRef<IOutputLogSystemFactory> factory(settings->GetFactory());
            r->ods = dynamic_cast<Ods::COutputLogSystemFactory*>(factory.Get()) != nullptr;
            // The answer tells what the reader left behind. S_OK means the thread had no
            // initialisation; a leftover multithreaded one would give S_FALSE, and a leftover
            // single-threaded one RPC_E_CHANGED_MODE.
            r->after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(r->after))
                CoUninitialize();
            return 0;
        },
        &result, 0, nullptr));
    ASSERT_NE(t.Get(), nullptr);
    // The thread works on the local result and path, so the test must not read them or return
    // before it has ended.
    WaitForSingleObject(t.Get(), INFINITE);
    t.Reset();
    EXPECT_TRUE(result.ods);
    EXPECT_EQ(result.after, S_OK);
}

// Makes the COM task allocator (BSTRs among others) fail on purpose: while
// armed, the first `allowed` allocations pass and every later one fails.
class CFailingMallocSpy : public CPassThroughMallocSpy {
public:
    // Starts a new count. The flag is set last, so that both counters are ready when PreAlloc
    // begins to use them.
    void Arm(LONG allowed)
    {
        m_lAllowed = allowed;
        m_lFailed = 0;
        m_bArmed = true;
    }
    // Leaves the failure count alone, so Failed still answers for the round just ended.
    void Disarm() { m_bArmed = false; }
    LONG Failed() const { return m_lFailed; }

    // A size of 0 makes the allocation fail.
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override
    {
        // The flag is tested first, so allocations outside an armed stretch use up nothing. With 2
        // allowed, the decrements give 1 and 0, which pass, then -1, which fails, as does every
        // later one. The counting is interlocked because the spy sees allocations from all threads
        // of the process.
        if (m_bArmed && InterlockedDecrement(&m_lAllowed) < 0) {
            InterlockedIncrement(&m_lFailed);
            return 0;
        }
        return cbRequest;
    }

private:
    volatile LONG m_lAllowed = 0;
    volatile LONG m_lFailed = 0;
    volatile bool m_bArmed = false;
};

// The reader with the task allocator failing from the first allocation on,
// one more allowed each round. Where one of its own texts (a property name,
// the path, an element or attribute name) cannot be had it leaves with
// E_OUTOFMEMORY, so the start-up reads the file again later; the parser
// reports a shortage inside its load as a document it could not load, which
// the reader cannot tell from an unreadable file and so takes for one.
TEST_F(LogXmlConfigurationFile, TaskMemoryRunningOutLeavesTheReaderInsteadOfTheDefaults)
{
    // Static because COM holds on to a spy, even after it is revoked, until the blocks allocated
    // under it are freed, which may be later than the end of this test.
    static CFailingMallocSpy spy;
    ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    // The allocator keeps no table of spied blocks until it has one, and
    // then faults on freeing a block it never saw.
    win::CCoTaskMem<void> spied(CoTaskMemAlloc(16));
    const std::wstring path = m_dir.File(L"ZelXsq.log.xml");
    const char xml[] = "<LOG>" FILE_FACTORY("location=\".\\Logs\"") FRINGE_10 "</LOG>";
    WriteAllBytes(path, std::vector<unsigned char>(xml, xml + sizeof(xml) - 1));
    // Counts the rounds in which the constructor threw. The first catch below has a variable of
    // the same name, so the count is raised only after the try block.
    int raised = 0;
    bool whole = false;
    // Ends with the first round that reads the whole file; 400 only bounds the search, and
    // reaching it fails the check on whole after the loop.
    for (LONG allowed = 0; allowed < 400 && !whole; ++allowed) {
        CLogSysInfoFromXML* settings = nullptr;
        HRESULT hr = S_OK;
        // Armed around the constructor alone, so the getters and checks below run with a working
        // allocator.
        spy.Arm(allowed);
        try {
            settings = new CLogSysInfoFromXML(path.c_str());
        } catch (const win::CRaisedResult& raised) {
            hr = raised.Result();
        } catch (const std::bad_alloc&) {
            // A failed C++ allocation counts as the same shortage as a raised E_OUTOFMEMORY.
            hr = E_OUTOFMEMORY;
        }
        spy.Disarm();
        const bool failed = spy.Failed() > 0;
        // Still null only if the constructor threw; such a round must carry E_OUTOFMEMORY and has
        // no factory or filter to look at.
        if (!settings) {
            EXPECT_EQ(hr, E_OUTOFMEMORY) << "allowed " << allowed;
            ++raised;
            continue;
        }
        CRef<IOutputLogSystemFactory> factory(settings->GetFactory());
        CRef<ILogFilter> filter(settings->GetFilter());
        settings->Release();
        // Both halves are needed: a File factory with a disabled filter, or the reverse, would be
        // a file applied in part.
        whole = dynamic_cast<File::COutputLogSystemFactory*>(factory.Get()) && filter->IsEnabled() == S_OK;
        const bool defaults = dynamic_cast<Null::COutputLogSystemFactory*>(factory.Get()) && filter->IsEnabled() == E_FAIL;
        // A finished reader may hold the whole file, or the defaults if an allocation failed in
        // this round. A mixture of the two is never accepted.
        EXPECT_TRUE(whole || (failed && defaults)) << "a part of the file after " << allowed << " task allocations";
        EXPECT_TRUE(whole || failed) << "the defaults with every allocation passing";
    }
    // Freed before the revoke, since a block still outstanding would keep the spy registered.
    spied.Reset();
    CoRevokeMallocSpy();
    EXPECT_TRUE(whole) << "the file is never read whole";
    // The loop also accepts defaults after a shortage, so without this check a reader that never
    // threw would pass.
    EXPECT_GT(raised, 0) << "no shortage of the reader's own texts left it";
}

} // namespace
