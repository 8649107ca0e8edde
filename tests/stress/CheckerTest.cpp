// The checks of the stress harness find what they are there for: a torn or
// run-together trace line, a scope closed at the wrong depth or never closed,
// an error-log line cut short or a header out of place, and a read that no
// serial order of the writes explains.
#include "ErrorLogCheck.h"
#include "NamedCase.h"
#include "StressText.h"
#include "TraceFileCheck.h"
#include "WriteLedger.h"
#include <gtest/gtest.h>

namespace {

// One trace line as the file output writes it.
std::string TraceLine(DWORD thread, int bars, wchar_t mark, const std::string& text)
{
    // The time stamp is fixed, so only thread, depth, mark and text vary between lines. Thread
    // 0x2C gives the prefix "[0000002C][2026/12/22(18:00:14.123)]", 36 bytes long.
    std::string line = Format("[%08lX][2026/12/22(18:00:14.123)]", static_cast<unsigned long>(thread));
    // One bar for each scope already open on the thread: an outermost entry has none, and an entry
    // inside two scopes has two before its own mark.
    for (int i = 0; i < bars; ++i)
        line += Ansi(L"\x2502");
    return line + Ansi(std::wstring(1, mark)) + " " + text + "\r\n";
}

const wchar_t kIn = L'\x250C';
const wchar_t kOut = L'\x2514';
// The same character as the depth bar, so a record inside two scopes shows three in a row: two for
// the depth and one as its mark.
const wchar_t kRecord = L'\x2502';

std::string Lines(std::initializer_list<std::string> lines)
{
    // Nothing is put between the parts, because TraceLine and LogLine end their lines with CR LF
    // themselves. A case can therefore also pass in a fragment without a line end.
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// The name that opens each case belongs to the base; `whole` says whether the checker must find
// the text free of problems.
struct CTraceCase : CNamedCase<> {
    std::string text;
    bool whole;
};

class StressTraceCheck : public ::testing::TestWithParam<CTraceCase> {};

TEST_P(StressTraceCheck, FindsEveryLineOrScopeOutOfPlace)
{
    CTraceFileCheck check;
    check.CheckBytes(GetParam().text);
    check.Finish();
    // Only the presence of problems is compared, not their number, since one misplaced line may
    // upset the lines after it. The first kept problem is printed when the expectation fails.
    EXPECT_EQ(check.Problems() == 0, GetParam().whole) << (check.Kept().empty() ? "" : check.Kept()[0]);
}

// Depth belongs to a thread, not to the file: thread 0x2C goes down to two open scopes and back
// while the lines of 0x30 fall between them at depth 0. Each exit has as many bars as its entry.
// The result stands in hex and as the same 32 bits in signed decimal, so 0x80070057 goes with
// -2147024809.
const std::string kOpenNested = Lines({
    TraceLine(0x2C, 0, kIn, "CTvxPcXsq::OpenPcFile()"),
    TraceLine(0x30, 0, kIn, "CTvxPcXsq::CanRead()"),
    TraceLine(0x2C, 1, kIn, "CXsqFringe::OpenPcFile()"),
    TraceLine(0x2C, 2, kIn, "CXsqFile::Open()"),
    TraceLine(0x2C, 2, kRecord, "File is not found. [C:\\a.xsq]"),
    TraceLine(0x30, 0, kOut, "CTvxPcXsq::CanRead() : return 0x80070057 [-2147024809]"),
    TraceLine(0x2C, 2, kOut, "CXsqFile::Open() : return 0x00000000 [0]"),
    TraceLine(0x2C, 1, kOut, "CXsqFringe::OpenPcFile() : return 0x00000000 [0]"),
    TraceLine(0x2C, 0, kOut, "CTvxPcXsq::OpenPcFile() : return 0x00000000 [0]"),
});

// The first three cases must pass: a constructor's exit carries no result, and a record may stand
// outside all scopes. The others each break one rule. In LostExitLine the inner scope is still
// open when the outer exit arrives. In ResultFormsDiffer 0x80004003 should read -2147467261 in
// decimal but reads 0. The cut at 50 bytes in TextEndsInsideALine falls after the 36-byte prefix,
// inside the message, so the line end is gone too.
INSTANTIATE_TEST_SUITE_P(Cases, StressTraceCheck,
    ::testing::Values(CTraceCase{"NestedScopesOfTwoThreads", kOpenNested, true},
        CTraceCase{"ConstructorExitWithoutResult",
            Lines({TraceLine(0x2C, 0, kIn, "CXsqFile::CXsqFile()"), TraceLine(0x2C, 0, kOut, "CXsqFile::CXsqFile()")}),
            true},
        CTraceCase{"RecordOutsideEveryScope", TraceLine(0x2C, 0, kRecord, "pCount is NULL."), true},
        CTraceCase{"ExitOfAnotherFunction",
            Lines({TraceLine(0x2C, 0, kIn, "CTvxPcXsq::GetFileInfo()"),
                TraceLine(0x2C, 0, kOut, "CTvxPcXsq::GetPropertyById() : return 0x00000000 [0]")}),
            false},
        CTraceCase{"EntryWithoutItsBar",
            Lines({TraceLine(0x2C, 0, kIn, "CTvxPcXsq::GetFileInfo()"), TraceLine(0x2C, 0, kIn, "CXsqFringe::GetFileInfo()"),
                TraceLine(0x2C, 0, kOut, "CXsqFringe::GetFileInfo() : return 0x00000000 [0]"),
                TraceLine(0x2C, 0, kOut, "CTvxPcXsq::GetFileInfo() : return 0x00000000 [0]")}),
            false},
        CTraceCase{"RecordAtTheWrongDepth",
            Lines({TraceLine(0x2C, 0, kIn, "CTvxPcXsq::GetFileInfo()"), TraceLine(0x2C, 1, kIn, "CXsqFringe::GetFileInfo()"),
                TraceLine(0x2C, 0, kRecord, "ppData is NULL."),
                TraceLine(0x2C, 1, kOut, "CXsqFringe::GetFileInfo() : return 0x80004003 [-2147467261]"),
                TraceLine(0x2C, 0, kOut, "CTvxPcXsq::GetFileInfo() : return 0x80004003 [-2147467261]")}),
            false},
        CTraceCase{"LostExitLine",
            Lines({TraceLine(0x2C, 0, kIn, "CTvxPcXsq::GetFileInfo()"), TraceLine(0x2C, 1, kIn, "CXsqFringe::GetFileInfo()"),
                TraceLine(0x2C, 0, kOut, "CTvxPcXsq::GetFileInfo() : return 0x00000000 [0]")}),
            false},
        CTraceCase{"ThreadNotBackAtDepthZero", TraceLine(0x2C, 0, kIn, "CTvxPcXsq::GetFileInfo()"), false},
        CTraceCase{"ResultFormsDiffer",
            Lines({TraceLine(0x2C, 0, kIn, "CTvxPcXsq::GetFileInfo()"),
                TraceLine(0x2C, 0, kOut, "CTvxPcXsq::GetFileInfo() : return 0x80004003 [0]")}),
            false},
        CTraceCase{"PrefixCutShort", "[0000002C][2026/12/22(18:00" + Ansi(L"\x2502") + " text\r\n", false},
        CTraceCase{"TwoLinesRunTogether",
            "[0000002C][2026/12/22(18:00:14.123)]" + Ansi(L"\x2502") + " File is not" +
                TraceLine(0x30, 0, kRecord, "pCount is NULL."),
            false},
        CTraceCase{"TextEndsInsideALine", TraceLine(0x2C, 0, kRecord, "pCount is NULL.").substr(0, 50), false}),
    CaseName());

TEST(StressTraceCount, OutermostCallsAreCountedByThreadAndFunction)
{
    CTraceFileCheck check;
    // The same text twice stands for two rounds of calls, so each expected count is 2. It can be
    // joined this way because both threads are back at depth 0 at its end.
    check.CheckBytes(kOpenNested + kOpenNested);
    check.Finish();
    ASSERT_EQ(check.Problems(), 0u);
    EXPECT_EQ(check.Outermost().at({0x2C, "CTvxPcXsq::OpenPcFile"}), 2u);
    EXPECT_EQ(check.Outermost().at({0x30, "CTvxPcXsq::CanRead"}), 2u);
    // Two entries only: CXsqFringe::OpenPcFile and CXsqFile::Open ran inside another scope and
    // must not be counted as outermost.
    EXPECT_EQ(check.Outermost().size(), 2u);
    EXPECT_EQ(check.RecordTexts().at("File is not found. [C:\\a.xsq]"), 2u);
}

// One error-log line.
std::string LogLine(const char* process, const std::string& text)
{
    // The process id is taken as text, not as a number, so that a case can write it in a form the
    // checker has to refuse, such as "01A2C".
    return std::string("[2026/12/22 18:00:14][") + process + "] " + text + "\r\n";
}

// `truncated` is handed to the checker as input, while `whole` and `headersOf1A2C` are expected
// results. The header count is kept apart from `whole` because a text can be free of problems and
// still hold two headers or none.
struct CLogCase : CNamedCase<> {
    std::string text;
    bool truncated;
    bool whole;
    unsigned headersOf1A2C;
};

class StressErrorLogCheck : public ::testing::TestWithParam<CLogCase> {};

TEST_P(StressErrorLogCheck, FindsEveryLineOrHeaderOutOfPlace)
{
    // The text is passed in directly, so the checker gets no log path and no size limit.
    CErrorLogCheck check(L"", 0);
    check.CheckText(GetParam().text, GetParam().truncated);
    EXPECT_EQ(check.Problems() == 0, GetParam().whole) << (check.Kept().empty() ? "" : check.Kept()[0]);
    // Looked up with find because a process none of whose lines were accepted may have no entry;
    // that counts as zero headers.
    const auto found = check.Processes().find(0x1A2C);
    EXPECT_EQ(found == check.Processes().end() ? 0u : found->second.headers, GetParam().headersOf1A2C);
}

const std::string kRule = CErrorLogCheck::kRule;
const std::string kRecordText = "00042:[CXsqFringe::OpenPcFile] File is not found. [C:\\a.xsq]";

// Header state is kept for each process, so lines of 2B may fall inside the header of 1A2C.
// SecondHeader passes here with a count of 2; a caller that wants one header per process must
// compare the count itself. The same three lines, executable, rule, record, are a cut header
// counted as 1 when older lines were dropped, and a problem otherwise. A lone rule before a record
// is then taken as a closing rule and counts no header. The cut at 40 bytes falls 12 bytes into
// the record, after a 28-byte prefix.
INSTANTIATE_TEST_SUITE_P(Cases, StressErrorLogCheck,
    ::testing::Values(
        CLogCase{"TwoProcessesInterleaved",
            Lines({LogLine("1A2C", kRule), LogLine("2B", kRule), LogLine("1A2C", "C:\\host.exe"), LogLine("1A2C", kRule),
                LogLine("2B", "C:\\other.exe"), LogLine("2B", kRule), LogLine("2B", kRecordText),
                LogLine("1A2C", kRecordText)}),
            false, true, 1},
        CLogCase{"RecordInsideTheHeader",
            Lines({LogLine("1A2C", kRule), LogLine("1A2C", kRecordText), LogLine("1A2C", kRule)}), false, false, 0},
        CLogCase{"HeaderAfterRecords",
            Lines({LogLine("1A2C", kRecordText), LogLine("1A2C", kRule), LogLine("1A2C", "C:\\host.exe"),
                LogLine("1A2C", kRule)}),
            false, false, 1},
        CLogCase{"SecondHeader",
            Lines({LogLine("1A2C", kRule), LogLine("1A2C", "C:\\host.exe"), LogLine("1A2C", kRule), LogLine("1A2C", kRule),
                LogLine("1A2C", "C:\\host.exe"), LogLine("1A2C", kRule)}),
            false, true, 2},
        CLogCase{"LineCutShort", "[2026/12/22 18:0" + LogLine("1A2C", kRecordText), false, false, 0},
        CLogCase{"ProcessIdWithLeadingZeros", LogLine("01A2C", kRecordText), false, false, 0},
        CLogCase{"TextEndsInsideALine", LogLine("1A2C", kRecordText).substr(0, 40), false, false, 0},
        CLogCase{"HeaderCutByRotation",
            Lines({LogLine("1A2C", "C:\\host.exe"), LogLine("1A2C", kRule), LogLine("1A2C", kRecordText)}), true, true, 1},
        CLogCase{"HeaderCutWithoutRotation",
            Lines({LogLine("1A2C", "C:\\host.exe"), LogLine("1A2C", kRule), LogLine("1A2C", kRecordText)}), false, false, 0},
        CLogCase{"OnlyTheClosingRuleLeft", Lines({LogLine("1A2C", kRule), LogLine("1A2C", kRecordText)}), true, true, 0}),
    CaseName());

// Writes and reads with real time stamps; a short sleep keeps one call's end
// apart from the next call's start.
class StressLedger : public ::testing::Test {
protected:
    StressLedger() : m_ledger(m_clock, 3) {}

    // Begins and ends a write before returning, so two calls of Write never overlap. A test that
    // needs a write still in progress calls Begin itself and End later. Kind R writes title,
    // artist and album together; kind T writes the title alone.
    CTrackValue Write(unsigned thread, wchar_t kind, bool succeeded = true)
    {
        const CTrackValue value = m_ledger.Begin(thread, kind);
        Sleep(2);
        m_ledger.End(value, succeeded);
        Sleep(2);
        return value;
    }
    // Judges a read that takes place now: the frontier and the time are both fetched for this
    // call. An empty result means the value is accepted, otherwise it says what is wrong.
    std::string Read(ERegister which, const CTrackValue& value)
    {
        return m_ledger.CheckRead(which, value.Text(), m_ledger.Frontier(which), m_clock.Micros());
    }
    std::string ReadRecord(const CTrackValue& title, const CTrackValue& artist, const CTrackValue& album)
    {
        // Two registers cover three texts: the title has its own because title-only writes change
        // it separately, while artist and album change only together and share the record
        // register. The array is given in the order title, record.
        const uint32_t frontier[kRegisterCount] = {m_ledger.Frontier(kTitleRegister), m_ledger.Frontier(kRecordRegister)};
        return m_ledger.CheckRecord(title.Text(), artist.Text(), album.Text(), frontier, m_clock.Micros());
    }

    // Must stay declared before m_ledger: members are constructed in declaration order, and the
    // ledger is given the clock.
    CStressClock m_clock;
    CWriteLedger m_ledger;
};

TEST_F(StressLedger, OverwrittenValueIsStaleOnceTheNewerWriteEnded)
{
    const CTrackValue older = Write(1, L'R');
    const CTrackValue newer = Write(2, L'R');
    EXPECT_EQ(Read(kRecordRegister, newer), "");
    EXPECT_NE(Read(kRecordRegister, older), "");
    // A record write replaces the title too, so the older value is stale in both registers.
    EXPECT_NE(Read(kTitleRegister, older), "");
}

TEST_F(StressLedger, ValueOfAWriteStillRunningIsAcceptedBesideTheOlderOne)
{
    const CTrackValue older = Write(1, L'R');
    const CTrackValue running = m_ledger.Begin(2, L'R');
    // The older value has to be read first. Once the running write has been seen, the older one is
    // refused, as the next test shows.
    EXPECT_EQ(Read(kRecordRegister, older), "");
    EXPECT_EQ(Read(kRecordRegister, running), "");
    m_ledger.End(running, true);
}

TEST_F(StressLedger, ReadAfterAReadOfANewerValueMayNotGoBack)
{
    // The same two writes as in the test before, but read in the opposite order: what was
    // acceptable beside a running write stops being so once the newer value has been returned.
    const CTrackValue older = Write(1, L'R');
    const CTrackValue running = m_ledger.Begin(2, L'R');
    Sleep(2);
    // Seen once, the running write is in place for every later read.
    EXPECT_EQ(Read(kRecordRegister, running), "");
    EXPECT_NE(Read(kRecordRegister, older), "");
    m_ledger.End(running, true);
}

TEST_F(StressLedger, TextsNoWriteMadeAreRefused)
{
    // Well formed, but no Begin ever handed out sequence 99, so the form of a text alone must not
    // be enough.
    CTrackValue never;
    never.thread = 1;
    never.sequence = 99;
    EXPECT_NE(Read(kTitleRegister, never), "");
    EXPECT_NE(m_ledger.CheckRead(kTitleRegister, L"R01.000", 0, m_clock.Micros()), "");
    // A write that reported failure must not have changed the file, so its value is refused even
    // though the ledger knows it.
    const CTrackValue refused = Write(1, L'R', false);
    EXPECT_NE(Read(kTitleRegister, refused), "");
    const CTrackValue title = Write(2, L'T');
    EXPECT_NE(Read(kRecordRegister, title), "") << "a title-only value in artist or album";
}

TEST_F(StressLedger, TornRecordsAreRefused)
{
    // The order of these four writes decides the results below. After them the title is newTitle,
    // while artist and album are still those of second, because a title write leaves them alone.
    // The one accepted record therefore mixes two writes, and the refused ones each swap in a
    // single text that had been replaced by then.
    const CTrackValue first = Write(1, L'R');
    const CTrackValue oldTitle = Write(3, L'T');
    const CTrackValue second = Write(2, L'R');
    const CTrackValue newTitle = Write(3, L'T');
    EXPECT_EQ(ReadRecord(newTitle, second, second), "");
    EXPECT_NE(ReadRecord(newTitle, second, first), "") << "artist and album of two writes";
    EXPECT_NE(ReadRecord(first, second, second), "") << "the title of an older record write";
    EXPECT_NE(ReadRecord(oldTitle, second, second), "") << "a title that ended before the record write began";
}

TEST_F(StressLedger, FileMayEndOnlyWithAValueNoLaterWriteReplaced)
{
    const CTrackValue first = Write(1, L'R');
    const CTrackValue last = Write(2, L'R');
    // Replaces only the title that `last` wrote. The file must therefore end with `title` in the
    // title register and `last` in the record register, and `last` is refused as the final title
    // although it was the last record write.
    const CTrackValue title = Write(1, L'T');
    EXPECT_EQ(m_ledger.CheckFinal(kRecordRegister, last.Text()), "");
    EXPECT_NE(m_ledger.CheckFinal(kRecordRegister, first.Text()), "");
    EXPECT_EQ(m_ledger.CheckFinal(kTitleRegister, title.Text()), "");
    EXPECT_NE(m_ledger.CheckFinal(kTitleRegister, last.Text()), "");
}

TEST(StressTrackValue, TextsParseBackOnlyWhenWhole)
{
    CTrackValue value;
    value.kind = L'T';
    value.thread = 12;
    value.sequence = 34567;
    CTrackValue parsed;
    ASSERT_TRUE(CTrackValue::Parse(value.Text(), parsed));
    EXPECT_EQ(parsed.thread, 12u);
    EXPECT_EQ(parsed.sequence, 34567ul);
    EXPECT_EQ(parsed.kind, L'T');
    // For sequences 0 to 7, with kind and thread unchanged, the text is tried one character short
    // and one character long. A partly read or partly overwritten tag must not pass for the value
    // of another write.
    for (unsigned long s = 0; s < 8; ++s) {
        value.sequence = s;
        const std::wstring text = value.Text();
        EXPECT_FALSE(CTrackValue::Parse(text.substr(0, text.size() - 1), parsed)) << "cut text of sequence " << s;
        EXPECT_FALSE(CTrackValue::Parse(text + L"x", parsed)) << "longer text of sequence " << s;
    }
}

} // namespace
