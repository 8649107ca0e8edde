// Trace scopes on a log system whose channel keeps what it is given: entry
// and exit lines, indentation by enabled scopes only, the result at closing,
// the cap on bars, unwinding by other exceptions, and one log object per
// thread on one shared channel.
#include "ErrorRecord.h"
#include "LogFactoryBase.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "RecordingIO.h"
#include "TraceScope.h"
#include "WinHandles.h"
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Hands out one recording channel per log name and keeps it for the test.
class CRecordingFactory : public qxLogSys::Common::CLogFactoryBase {
public:
    // The log name is ignored: each call makes a new channel and counts it, so a test can tell
    // from the count whether a scope asked for a channel at all and whether threads share one.
    qxLogSys::ILogIO* CreateLogIO(const wchar_t*) override
    {
        ++channels;
        last = new CRecordingIO();
        // The channel has two holders, the caller and `kept`. The second reference keeps its
        // recorded pieces readable whatever the caller does with its own.
        last->AddRef();
        kept.emplace_back(last);
        return last;
    }
    int channels = 0;
    // Null until the first channel is asked for, which Lines() takes as nothing written.
    CRecordingIO* last = nullptr;
    std::vector<qxLogSys::CRef<CRecordingIO>> kept;
};

class LogTraceScope : public ::testing::Test {
protected:
    // A log system that traces the given subjects at level 10.
    void Make(std::initializer_list<const wchar_t*> subjects)
    {
        qxLogSys::CRef<qxLogSys::CLogSysInfo> settings(new qxLogSys::CLogSysInfo());
        // The fixture and the settings both hold the factory, hence the added reference. m_factory
        // stays a plain pointer for reading the counters and the last channel.
        m_factory = new CRecordingFactory();
        m_factory->AddRef();
        m_keepFactory.Reset(m_factory);
        settings->SetFactory(m_factory);
        for (const wchar_t* subject : subjects)
            settings->GetState()->AddFilter(subject, 10, 10);
        m_logSys.reset(new qxLogSys::CLogSys(L"ZelTraceTest", settings.Get(), L"", 0x10000, true));
    }

    // The texts of the records written so far, with their depth bars in front:
    // each record arrives as prefix (ending in its bars), text, line end.
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        const CRecordingIO* io = m_factory->last;
        if (!io)
            return lines;
        // The prefix closes its time stamp with these two characters and the bars follow at once,
        // so the text from two places further on is the indentation alone.
        const std::wstring prefixEnd = L")]";
        EXPECT_EQ(io->pieces.size() % 3, 0u);
        // Testing i + 2 keeps an incomplete last record from being read past the end: with 7
        // pieces the rounds are i = 0 and 3, and the odd piece is left to the check above.
        for (size_t i = 0; i + 2 < io->pieces.size(); i += 3) {
            const std::wstring& prefix = io->pieces[i];
            size_t bars = prefix.find(prefixEnd);
            EXPECT_EQ(io->pieces[i + 2], L"\r\n");
            lines.push_back((bars == std::wstring::npos ? L"<no prefix>" : prefix.substr(bars + 2)) + io->pieces[i + 1]);
        }
        return lines;
    }

    CRecordingFactory* m_factory = nullptr;
    qxLogSys::CRef<CRecordingFactory> m_keepFactory;
    // Declared last and so destroyed first: the log system goes while m_keepFactory still holds
    // the factory and its channels.
    std::unique_ptr<qxLogSys::CLogSys> m_logSys;
};

std::wstring Bars(size_t n)
{
    return std::wstring(n, L'\x2502');
}

void Nest(qxLogSys::CLogSys* logSys, int depth)
{
    // The depth serves as the result, so each exit line shows which scope wrote it. hr is declared
    // before the scope because the scope reads it through the pointer when it closes, after the
    // deeper calls have returned.
    HRESULT hr = depth;
    CTraceScope scope(L"CXsqFringe", CTraceScope::kLevel, L"CXsqFringe::Nest", &hr, logSys);
    if (depth > 1)
        Nest(logSys, depth - 1);
}

TEST_F(LogTraceScope, SeventyNestedScopesWriteTheirDeepestLinesWith63Bars)
{
    Make({L"CXsqFringe"});
    Nest(m_logSys.get(), 70);
    std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 140u);
    for (size_t level = 1; level <= 70; ++level) {
        // Level 1 gets no bar, level 64 gets 63, and levels 65 to 70 stay at 63.
        const std::wstring bars = Bars(std::min<size_t>(level, 64) - 1);
        EXPECT_EQ(lines[level - 1], bars + L"\x250C CXsqFringe::Nest()") << level;
        // Scopes close innermost first, each with its own result.
        wchar_t exit[64];
        swprintf(exit, 64, L"\x2514 CXsqFringe::Nest() : return 0x%08X [%d]", 71 - level, 71 - level);
        // Level 70 closes first, at index 70 with result 71 - 70 = 1; level 1 closes last, at
        // index 139 with result 70.
        EXPECT_EQ(lines[140 - level], bars + exit) << level;
    }
    // Index 69 is the innermost entry, the last line before the first exit. The cap is written out
    // here so that it does not rest on the formula in the loop.
    EXPECT_EQ(lines[69], Bars(63) + L"\x250C CXsqFringe::Nest()");
}

TEST_F(LogTraceScope, OnlyEnabledScopesWriteAndIndent)
{
    Make({L"CTvxPcXsq", L"CXsqFringe"});
    {
        HRESULT outer = S_OK;
        CTraceScope a(L"CTvxPcXsq", 10, L"CTvxPcXsq::OpenPcFile", &outer, m_logSys.get());
        {
            HRESULT hr = S_OK;
            // Filtered out: neither a line nor a level.
            CTraceScope file(L"CXsqFile", 10, L"CXsqFile::Open", &hr, m_logSys.get());
            // The subject passes here but the level does not: the range made for it runs from 10
            // to 10, so 11 lies outside.
            CTraceScope wrongLevel(L"CXsqFringe", 11, L"CXsqFringe::Other", &hr, m_logSys.get());
            EXPECT_FALSE(file.IsEnabled());
            EXPECT_FALSE(wrongLevel.IsEnabled());
            // Two disabled scopes are already open at this point, yet this one is expected just
            // one bar deep, below `a` alone.
            CTraceScope b(L"CXsqFringe", 10, L"CXsqFringe::OpenPcFile", &hr, m_logSys.get());
            EXPECT_TRUE(b.IsEnabled());
            // An error record's trace copy stands at the thread's depth.
            ZelWarn(m_logSys.get(), 42, L".\\XsqFringe", L"CXsqFringe::OpenPcFile", kCategoryWarning, L"it %s", L"failed");
            // Set after the scope was opened, and still what its exit line shows, while `a`
            // reports the S_OK of its own variable.
            hr = E_POINTER;
        }
    }
    std::vector<std::wstring> expected = {
        L"\x250C CTvxPcXsq::OpenPcFile()",
        L"\x2502\x250C CXsqFringe::OpenPcFile()",
        L"\x2502\x2502 it failed",
        L"\x2502\x2514 CXsqFringe::OpenPcFile() : return 0x80004003 [-2147467261]",
        L"\x2514 CTvxPcXsq::OpenPcFile() : return 0x00000000 [0]",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(LogTraceScope, NoFilterOrNoLogSystemDisablesEveryScope)
{
    Make({});
    {
        HRESULT hr = S_OK;
        CTraceScope scope(L"CXsqFringe", 10, L"CXsqFringe::OpenPcFile", &hr, m_logSys.get());
        EXPECT_FALSE(scope.IsEnabled());
        // A scope without a log system must not touch the pointer; it is simply disabled.
        CTraceScope none(L"CXsqFringe", 10, L"CXsqFringe::OpenPcFile", &hr, nullptr);
        EXPECT_FALSE(none.IsEnabled());
    }
    EXPECT_EQ(m_factory->channels, 0) << "a disabled scope takes no log object";
}

TEST_F(LogTraceScope, ScopeWithoutResultShowsNone)
{
    Make({L"CXsqFile"});
    {
        // A null result pointer leaves out the return part, so the exit line ends at the
        // parentheses.
        CTraceScope scope(L"CXsqFile", 10, L"CXsqFile::CXsqFile", nullptr, m_logSys.get());
    }
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"\x250C CXsqFile::CXsqFile()", L"\x2514 CXsqFile::CXsqFile()"}));
}

TEST_F(LogTraceScope, ExceptionOfAnotherTypeStillClosesTheScopeWithTheResultItLeft)
{
    Make({L"CXsqFringe"});
    try {
        HRESULT hr = S_OK;
        CTraceScope scope(L"CXsqFringe", 10, L"CXsqFringe::GetFileInfo", &hr, m_logSys.get());
        // Unwinding destroys the scope before hr, so the exit line can still read this value.
        // Closing rests on the destructor, not on a handler that knows the exception's type.
        hr = E_OUTOFMEMORY;
        throw std::runtime_error("not a long");
    } catch (const std::runtime_error&) {
    }
    {
        HRESULT hr = S_OK;
        CTraceScope after(L"CXsqFringe", 10, L"CXsqFringe::ClosePcFile", &hr, m_logSys.get());
    }
    std::vector<std::wstring> expected = {
        L"\x250C CXsqFringe::GetFileInfo()",
        L"\x2514 CXsqFringe::GetFileInfo() : return 0x8007000E [-2147024882]",
        // Back at the first level: the unwound scope gave its level back.
        L"\x250C CXsqFringe::ClosePcFile()",
        L"\x2514 CXsqFringe::ClosePcFile() : return 0x00000000 [0]",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(LogTraceScope, EachThreadHasItsOwnLogObjectOnOneSharedChannel)
{
    Make({L"CXsqFringe"});
    // Asked for before any scope is opened, so the scope below has to use this same object and not
    // add another for this thread.
    qxLogSys::ILog* mine = m_logSys->GetThreadLog(m_logSys->GetName());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(m_logSys->GetThreadLog(m_logSys->GetName()), mine) << "made once per thread";
    EXPECT_EQ(mine->GetThreadId(), GetCurrentThreadId());
    // Carries the log system into the thread and its findings out. The test reads them only after
    // waiting for the thread, so they need no lock.
    struct Other {
        qxLogSys::CLogSys* logSys;
        qxLogSys::ILog* log = nullptr;
        DWORD id = 0;
    } other{m_logSys.get()};
    // Created suspended so that it cannot trace before this thread has opened its own scope.
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* o = static_cast<Other*>(p);
            o->id = GetCurrentThreadId();
            HRESULT hr = S_OK;
            // Opened while the first thread's scope is open, yet at the top.
            CTraceScope scope(L"CXsqFringe", 10, L"CXsqFringe::IsXsqFile", &hr, o->logSys);
            o->log = o->logSys->GetThreadLog(o->logSys->GetName());
            return 0;
        },
        &other, CREATE_SUSPENDED, nullptr));
    {
        HRESULT hr = S_OK;
        CTraceScope scope(L"CXsqFringe", 10, L"CXsqFringe::OpenPcFile", &hr, m_logSys.get());
        ResumeThread(t.Get());
        // Waiting inside the scope fixes the order of the lines: the other thread's entry and exit
        // both fall between this thread's entry and exit.
        WaitForSingleObject(t.Get(), INFINITE);
    }
    t.Reset();
    ASSERT_NE(other.log, nullptr);
    EXPECT_NE(other.log, mine);
    // The other thread has ended by now, so its log object has to outlive it; the channel still
    // lists both.
    EXPECT_EQ(other.log->GetThreadId(), other.id);
    EXPECT_EQ(m_factory->channels, 1);
    EXPECT_EQ(m_logSys->GetChannel(m_logSys->GetName()).threadLogs.size(), 2u);
    std::vector<std::wstring> expected = {
        L"\x250C CXsqFringe::OpenPcFile()",
        L"\x250C CXsqFringe::IsXsqFile()",
        L"\x2514 CXsqFringe::IsXsqFile() : return 0x00000000 [0]",
        L"\x2514 CXsqFringe::OpenPcFile() : return 0x00000000 [0]",
    };
    EXPECT_EQ(Lines(), expected);
}

} // namespace
