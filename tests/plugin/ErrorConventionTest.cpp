// The failure convention: a site writes its record, raises the HRESULT as a
// win::CRaisedResult, and the public operation returns it; the trace copy
// reaches the thread's output.
#include "CollectingLog.h"
#include "ErrorRecord.h"
#include "TraceScope.h"
#include <gtest/gtest.h>
#include <new>

namespace {

// Points to the running test's log between SetUp and TearDown and is null otherwise. Operation is
// a free function and can reach the fixture's log only through it.
qxLogSys::CLogSys* g_testLog = nullptr;
#define ZEL_SOURCE_FILE L".\\ConventionTest"
#define ZEL_LOG_SYSTEM() g_testLog

struct ErrorConvention : ::testing::Test {
    void SetUp() override { g_testLog = m_log.logSys; }
    void TearDown() override { g_testLog = nullptr; }
    // Traces the same subject that Operation names in its scope, so the scope's opening and
    // closing lines reach the output.
    CCollectingLogSys m_log{{L"CTest"}};
};

// A public operation in the house form.
HRESULT Operation(int what, long value)
{
    ZEL_FUNCTION(L"CTest::Operation");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(true, L"CTest", &hr);
    try {
        if (what == 1)
            ZEL_FAIL(E_POINTER, L"pValue is NULL.");
        if (what == 2)
            ZEL_THROW(static_cast<HRESULT>(0x80000302), L"Bad tag [%d]", static_cast<int>(value));
        if (what == 3)
            ZEL_THROW(S_FALSE, nullptr);
        if (what == 4)
            ZEL_WARN(L"closing failed [0x%08X]", static_cast<unsigned>(value));
        if (what == 5)
            throw std::bad_alloc();
    } catch (const win::CRaisedResult& raised) {
        hr = raised.Result();
    }
    return hr;
}

TEST_F(ErrorConvention, FailureIsRecordedRaisedAndReturned)
{
    EXPECT_EQ(Operation(1, 0), E_POINTER);
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"\x250C CTest::Operation()");
    // The record's trace copy stands at the scope's depth and begins with a bar.
    EXPECT_EQ(lines[1], L"\x2502 pValue is NULL.");
    // The same 32 bits are shown twice: 0x80004003 is 2147500035 unsigned, and less 4294967296 it
    // is -2147467261.
    EXPECT_EQ(lines[2], L"\x2514 CTest::Operation() : return 0x80004003 [-2147467261]");
}

TEST_F(ErrorConvention, ThrowRaisesItsValueWithTheFormattedMessage)
{
    EXPECT_EQ(Operation(2, 42), static_cast<HRESULT>(0x80000302));
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"\x2502 Bad tag [42]");
}

// The two lines are the scope's opening and closing ones; without a format no record stands
// between them. S_FALSE shows that a success code can be raised as well.
TEST_F(ErrorConvention, ThrowWithoutFormatRaisesSilently)
{
    EXPECT_EQ(Operation(3, 0), S_FALSE);
    EXPECT_EQ(m_log.Lines().size(), 2u);
}

TEST_F(ErrorConvention, WarningLeavesTheResultAlone)
{
    EXPECT_EQ(Operation(4, 0x80070005), S_OK);
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"\x2502 closing failed [0x80070005]");
    EXPECT_EQ(lines[2], L"\x2514 CTest::Operation() : return 0x00000000 [0]");
}

// The exception skips the catch block, so hr is still S_OK when the scope closes, and the closing
// line reports 0 although the call did not return.
TEST_F(ErrorConvention, OtherExceptionsPassThroughAndTheScopeStillCloses)
{
    EXPECT_THROW(Operation(5, 0), std::bad_alloc);
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], L"\x2514 CTest::Operation() : return 0x00000000 [0]");
}

// The record keeps a pointer and reads the value at each Report. With count at 3 nothing is
// written; once count is set to 0, the same record writes without another SetTested. A null format
// writes nothing even then.
TEST_F(ErrorConvention, ReportWritesOnlyForAZeroTestedValue)
{
    CErrorRecord record(m_log.logSys, 7, L".\\X", L"X::Y");
    bool ok = true;
    record.SetTested(&ok);
    record.Report(L"not written");
    unsigned long count = 3;
    record.SetTested(&count);
    record.Report(L"not written either");
    EXPECT_TRUE(m_log.Lines().empty());
    count = 0;
    record.Report(L"written %d", 1);
    record.Report(nullptr);
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"\x2502 written 1");
}

TEST_F(ErrorConvention, LongMessageIsCutAt1023Characters)
{
    std::wstring longText(3000, L'x');
    try {
        CErrorRecord record(m_log.logSys, 1, L".\\X", L"X::Y", kCategoryException);
        long hr = E_FAIL;
        record.SetTested(&hr);
        record.Throw(L"%s", longText.c_str());
    } catch (const win::CRaisedResult& raised) {
        EXPECT_EQ(raised.Result(), E_FAIL);
    }
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The trace text "│ %s" holds at most 1023 characters in all.
    EXPECT_EQ(lines[0].size(), 1023u);
    EXPECT_EQ(lines[0].substr(0, 3), L"\x2502 x");
}

TEST_F(ErrorConvention, WideAndNarrowTextsFormatAsTheMessagesExpect)
{
    try {
        ZEL_FUNCTION(L"X::Y");
        ZEL_FAIL(E_FAIL, L"[%s] [%hs] [0x%08X] [%d]", L"wide", "narrow", 0x1Au, -5);
    } catch (const win::CRaisedResult&) {
    }
    std::vector<std::wstring> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"\x2502 [wide] [narrow] [0x0000001A] [-5]");
}

TEST(ErrorConventionCategories, CategoryTextsCarryLenticularBrackets)
{
    // The literals are split after the bracket because a hex escape takes every hex digit that
    // follows: the A of "Assert" would otherwise become part of \x3010.
    EXPECT_STREQ(kCategoryAssert, L"\x3010"
                                  L"Assert\x3011");
    EXPECT_STREQ(kCategoryException, L"\x3010"
                                     L"Exception\x3011");
    EXPECT_STREQ(kCategoryWarning, L"\x3010"
                                   L"Warning\x3011");
}

} // namespace
