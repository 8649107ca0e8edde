// The filter: first-match ranges per subject and the add-or-replace rule.
#include "LogSysInfo.h"
#include "NamedCase.h"
#include "NullFactory.h"
#include "WinHandles.h"
#include "WinResult.h"
#include <gtest/gtest.h>
#include <climits>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using qxLogSys::CLogSysInfo;

// Arguments of one AddFilter call. Both ends are inclusive: with 0 to 10, the levels 0 and 10 pass
// while -1 and 11 do not. The minimum may exceed the maximum.
struct Range {
    const wchar_t* subject;
    long minLevel;
    long maxLevel;
};

// One IsOutput call and its expected answer. The subject must not be null here, since the failure
// text measures it with wcslen.
struct Question {
    const wchar_t* subject;
    long level;
    bool passes;
};

// The leading string of each initializer goes to the base, the rest to the members in order, so
// reordering members breaks the table below.
struct FilterCase : CNamedCase<> {
    std::vector<Range> added;
    // Ranges left after replacement, so it can be smaller than added.size(). Zero also means that
    // IsEnabled must answer E_FAIL.
    size_t entries;
    std::vector<Question> questions;
};

class LogFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogFilter, AnswersEachQuestionByTheFirstMatchingRange)
{
    const FilterCase& c = GetParam();
    CLogSysInfo::COutputLogState* filter = new CLogSysInfo::COutputLogState();
    // Order matters: a later range can take the place of an earlier one.
    for (const Range& r : c.added)
        EXPECT_EQ(filter->AddFilter(r.subject, r.minLevel, r.maxLevel), S_OK);
    EXPECT_EQ(filter->GetCount(), c.entries);
    EXPECT_EQ(filter->IsEnabled(), c.entries ? S_OK : E_FAIL);
    for (const Question& q : c.questions) {
        EXPECT_EQ(filter->IsOutput(q.subject, q.level), q.passes ? S_OK : E_FAIL)
            << "subject '" << std::string(q.subject, q.subject + wcslen(q.subject)) << "' level " << q.level;
    }
    filter->Release();
}

// A new range replaces the first range of its subject that contains its maximum; otherwise it is
// appended. For example, with 0-10 and 5-20 stored, adding 8-9 replaces 0-10, as 9 lies inside it.
// That leaves two entries: 0 no longer passes, but 10 still does through 5-20.
INSTANTIATE_TEST_SUITE_P(Cases, LogFilter,
    ::testing::Values(
        FilterCase{"Empty", {}, 0, {{L"CXsqFringe", 10, false}, {L"", 0, false}}},
        FilterCase{"Bounds", {{L"CXsqFringe", 0, 10}}, 1,
            {{L"CXsqFringe", 10, true}, {L"CXsqFringe", 0, true}, {L"CXsqFringe", 11, false},
                {L"CXsqFringe", -1, false}, {L"cxsqfringe", 10, false}, {L"CXsqFringe ", 10, false},
                {L"CXsqFrin", 10, false}}},
        FilterCase{"DisjointRangesAccumulate", {{L"A", 0, 10}, {L"A", 20, 30}}, 2,
            {{L"A", 25, true}, {L"A", 5, true}, {L"A", 15, false}}},
        FilterCase{"MaximumInsideNarrowsTheRange", {{L"A", 0, 10}, {L"A", 5, 8}}, 1,
            {{L"A", 3, false}, {L"A", 5, true}, {L"A", 8, true}, {L"A", 9, false}}},
        FilterCase{"MaximumInsideMovesTheRange", {{L"A", 20, 30}, {L"A", 0, 25}}, 1,
            {{L"A", 28, false}, {L"A", 0, true}, {L"A", 25, true}}},
        FilterCase{"FirstRangeHoldingTheMaximumIsReplaced", {{L"A", 0, 10}, {L"A", 5, 20}, {L"A", 8, 9}}, 2,
            {{L"A", 10, true}, {L"A", 0, false}, {L"A", 8, true}, {L"A", 15, true}}},
        FilterCase{"InvertedRangeIsStoredButNeverPasses", {{L"A", 10, 5}}, 1,
            {{L"A", 5, false}, {L"A", 7, false}, {L"A", 10, false}}},
        FilterCase{"EmptySubjectPassesOnlyEmptySubject", {{L"", 0, 10}}, 1,
            {{L"", 5, true}, {L"A", 5, false}}},
        FilterCase{"NegativeLevelsAreOrdinary", {{L"A", -5, -1}}, 1,
            {{L"A", -3, true}, {L"A", 0, false}, {L"A", -6, false}}},
        FilterCase{"SubjectsAreApart", {{L"CXsqFringe", 10, 10}, {L"CTvxPcXsq", 0, 20}}, 2,
            {{L"CXsqFringe", 10, true}, {L"CXsqFile", 10, false}, {L"CTvxPcXsq", 10, true},
                {L"CXsqFringe", 11, false}}},
        FilterCase{"ExtremeLevels", {{L"A", LONG_MIN, LONG_MAX}}, 1,
            {{L"A", LONG_MIN, true}, {L"A", LONG_MAX, true}}}),
    CaseName());

// The second question comes from another thread because a lock that its owner may re-enter would
// not show there as still held.
TEST(LogFilterQuestions, NullSubjectRaisesEFailAndLeavesTheLockFree)
{
    CLogSysInfo::COutputLogState* filter = new CLogSysInfo::COutputLogState();
    filter->AddFilter(L"A", 0, 10);
    try {
        filter->IsOutput(nullptr, 5);
        ADD_FAILURE() << "no exception";
    } catch (const win::CRaisedResult& raised) {
        EXPECT_EQ(raised.Result(), E_FAIL);
    }
    // Another thread still gets the lock.
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD { return static_cast<CLogSysInfo::COutputLogState*>(p)->IsOutput(L"A", 5); },
        filter, 0, nullptr));
    ASSERT_NE(t.Get(), nullptr);
    // A lock left held shows up as a wait that does not end, not as a failed expectation.
    WaitForSingleObject(t.Get(), INFINITE);
    // Starts as something other than S_OK, which is 0, so a failed GetExitCodeThread cannot pass
    // for success.
    DWORD code = 1;
    GetExitCodeThread(t.Get(), &code);
    t.Reset();
    EXPECT_EQ(code, static_cast<DWORD>(S_OK));
    // The thread uses the filter without a reference of its own, so this must stay after the wait.
    filter->Release();
}

// Both getters hand out a reference that the caller must release.
TEST(LogDefaultSettings, DefaultsAreTheNullFactoryAndAnEmptyFilterWithReferencesForTheCaller)
{
    CLogSysInfo* settings = new CLogSysInfo();
    qxLogSys::IOutputLogSystemFactory* factory = settings->GetFactory();
    qxLogSys::ILogFilter* filter = settings->GetFilter();
    EXPECT_NE(dynamic_cast<qxLogSys::Null::COutputLogSystemFactory*>(factory), nullptr);
    EXPECT_EQ(filter->IsEnabled(), E_FAIL);
    // The settings go; the caller's references keep both alive.
    EXPECT_EQ(settings->Release(), 0);
    EXPECT_EQ(filter->IsOutput(L"A", 0), E_FAIL);
    // Only the caller's reference is left by now, so AddRef gives 2 and the two releases give 1
    // and 0.
    EXPECT_EQ(factory->AddRef(), 2);
    EXPECT_EQ(factory->Release(), 1);
    EXPECT_EQ(factory->Release(), 0);
    EXPECT_EQ(filter->Release(), 0);
}

} // namespace
