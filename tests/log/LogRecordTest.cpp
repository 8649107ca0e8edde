// Records of the trace log object CLog and the error log object CErrorLog:
// prefixes, depth bars, the write groups and the reference chains.
#include "ErrorLog.h"
#include "Log.h"
#include "RecordingIO.h"
#include "WinHandles.h"
#include <gtest/gtest.h>
#include <cstdio>

using qxLogSys::CErrorLog;
using qxLogSys::CLog;

namespace {

// The third field of SYSTEMTIME is the day of the week, so this is Monday, 15 January 2024. The
// weekday does not appear in the prefix.
const SYSTEMTIME kTime = {2024, 1, 1, 15, 12, 34, 56, 789};
const wchar_t kPrefix[] = L"[00000A3C][2024/01/15(12:34:56.789)]";

// The depth marker is the box-drawing character U+2502, repeated once for each visible level.
std::wstring Bars(int n)
{
    return std::wstring(static_cast<size_t>(n), L'\x2502');
}

// The expected bars are the indents less one, held between 0 and 63: 0 and 1 indents both give
// none, 64 gives 63, and 65 or 70 still give 63.
struct DepthCase {
    int indents;
    int bars;
};

class LogDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(LogDepth, RecordCarriesOneBarPerLevelBeyondTheFirstUpTo63)
{
    CRecordingIO* io = new CRecordingIO();
    CLog* log = new CLog(0xA3C, io);
    for (int i = 0; i < GetParam().indents; ++i)
        log->Indent();
    EXPECT_EQ(log->WriteRecord(kTime, L"text"), 0);
    // A record is three separate writes. The single lock and unlock counted below must enclose
    // them all, so that another thread cannot write between the prefix and the line end.
    ASSERT_EQ(io->pieces.size(), 3u);
    EXPECT_EQ(io->pieces[0], kPrefix + Bars(GetParam().bars));
    EXPECT_EQ(io->pieces[1], L"text");
    EXPECT_EQ(io->pieces[2], L"\r\n");
    EXPECT_EQ(io->locks, 1);
    EXPECT_EQ(io->unlocks, 1);
    // A record by itself asks for no flush; that is left to the end of a group.
    EXPECT_EQ(io->flushes, 0);
    log->Release();
    io->Release();
}

INSTANTIATE_TEST_SUITE_P(Depths, LogDepth,
    ::testing::Values(DepthCase{0, 0}, DepthCase{1, 0}, DepthCase{2, 1}, DepthCase{3, 2}, DepthCase{63, 62},
        DepthCase{64, 63}, DepthCase{65, 63}, DepthCase{70, 63}));

TEST(Log, OutdentNeverGoesBelowZero)
{
    CRecordingIO* io = new CRecordingIO();
    CLog* log = new CLog(0xA3C, io);
    // Two outdents at depth 0 must change nothing. If they counted down to -2, the two indents
    // below would only get back to 0 and the second record would show no bar instead of one.
    log->Outdent();
    log->Outdent();
    log->WriteRecord(kTime, L"a");
    // Had the depth gone negative, two indents would not reach depth 2.
    log->Indent();
    log->Indent();
    log->WriteRecord(kTime, L"b");
    ASSERT_EQ(io->pieces.size(), 6u);
    EXPECT_EQ(io->pieces[0], kPrefix);
    // With three pieces to a record, index 3 is the prefix of the second record.
    EXPECT_EQ(io->pieces[3], kPrefix + Bars(1));
    log->Release();
    io->Release();
}

// Short values are padded with zeros and the largest ones fill their fields, so the prefix has a
// constant width and the text of undented records lines up.
TEST(Log, PrefixShowsThreadInEightHexDigitsAndMillisecondsInThree)
{
    struct Case {
        DWORD thread;
        SYSTEMTIME time;
        const wchar_t* prefix;
    } cases[] = {
        {0, {2008, 3, 5, 14, 9, 5, 7, 7}, L"[00000000][2008/03/14(09:05:07.007)]"},
        {0xFFFFFFFF, {1999, 12, 5, 31, 23, 59, 59, 999}, L"[FFFFFFFF][1999/12/31(23:59:59.999)]"},
        {0x1A2B3C, {2024, 7, 0, 1, 0, 0, 0, 0}, L"[001A2B3C][2024/07/01(00:00:00.000)]"},
    };
    for (const Case& c : cases) {
        CRecordingIO* io = new CRecordingIO();
        CLog* log = new CLog(c.thread, io);
        EXPECT_EQ(log->GetThreadId(), c.thread);
        log->WriteRecord(c.time, L"x");
        // Stops here if nothing was recorded, because the next line reads the first piece.
        ASSERT_FALSE(io->pieces.empty());
        EXPECT_EQ(io->pieces[0], c.prefix);
        log->Release();
        io->Release();
    }
}

TEST(Log, WriteStampsTheCurrentLocalTime)
{
    CRecordingIO* io = new CRecordingIO();
    CLog* log = new CLog(1, io);
    // The clock is read on both sides of the call because midnight may fall between the two
    // readings.
    SYSTEMTIME before;
    GetLocalTime(&before);
    log->Write(L"now");
    SYSTEMTIME after;
    GetLocalTime(&after);
    ASSERT_EQ(io->pieces.size(), 3u);
    int thread, y, mo, d, h, mi, s, ms;
    char end = 0;
    ASSERT_EQ(swscanf(io->pieces[0].c_str(), L"[%8X][%4d/%2d/%2d(%2d:%2d:%2d.%3d)%c", &thread, &y, &mo, &d, &h, &mi, &s,
                  &ms, &end),
        9);
    EXPECT_EQ(end, ']');
    // Every field has a fixed width, so a prefix with any thread id and time is as long as the
    // sample.
    EXPECT_EQ(io->pieces[0].size(), wcslen(kPrefix));
    // The date is the one of the moment before or after the call.
    EXPECT_TRUE((y == before.wYear && mo == before.wMonth && d == before.wDay) ||
        (y == after.wYear && mo == after.wMonth && d == after.wDay));
    EXPECT_EQ(io->pieces[1], L"now");
    log->Release();
    io->Release();
}

// A group nested in another: each takes and releases the lock once, and only
// the outermost end flushes.
void ExpectNestedGroup(CLog* log, const CRecordingIO* io)
{
    // The counters are compared with their values on entry, so the helper also works on a channel
    // that has already been used, as after a stray EndWrite.
    const int flushes = io->flushes, locks = io->locks, unlocks = io->unlocks;
    log->BeginWrite();
    log->BeginWrite();
    log->EndWrite();
    EXPECT_EQ(io->flushes, flushes);
    log->EndWrite();
    EXPECT_EQ(io->flushes, flushes + 1);
    // The inner group takes the lock although the outer one already holds it, so the channel's
    // lock must allow the same thread to enter again.
    EXPECT_EQ(io->locks, locks + 2);
    EXPECT_EQ(io->unlocks, unlocks + 2);
}

TEST(Log, GroupLocksOnceEachAndFlushesAtTheOutermostEnd)
{
    CRecordingIO* io = new CRecordingIO();
    CLog* log = new CLog(1, io);
    ExpectNestedGroup(log, io);
    log->Release();
    io->Release();
}

TEST(Log, EndWriteWithoutBeginFlushesButReleasesNoLockItNeverTook)
{
    CRecordingIO* io = new CRecordingIO();
    CLog* log = new CLog(1, io);
    // The missing BeginWrite matters only to the lock: the call still flushes, but an unlock here
    // would give up a lock this object does not hold.
    log->EndWrite();
    EXPECT_EQ(io->flushes, 1);
    EXPECT_EQ(io->unlocks, 0);
    EXPECT_EQ(io->locks, 0);
    // The stray end leaves the count at rest: a later group behaves normally.
    ExpectNestedGroup(log, io);
    log->Release();
    io->Release();
}

TEST(LogErrorObject, PrefixEndsInASpaceWithProcessIdInHexWithoutLeadingZeros)
{
    CRecordingIO* io = new CRecordingIO();
    CErrorLog* log = new CErrorLog(io);
    EXPECT_EQ(log->WriteRecord(kTime, L"00042:[CTvxPcXsq::GetPcInfo] message"), 0);
    wchar_t expected[64];
    // The expected text is built from the running process, since its id differs from run to run.
    // Unlike the thread id in the trace prefix, it is not padded to eight digits.
    swprintf(expected, 64, L"[2024/01/15 12:34:56][%X] ", static_cast<unsigned>(GetCurrentProcessId()));
    ASSERT_EQ(io->pieces.size(), 3u);
    EXPECT_EQ(io->pieces[0], expected);
    EXPECT_EQ(io->pieces[1], L"00042:[CTvxPcXsq::GetPcInfo] message");
    EXPECT_EQ(io->pieces[2], L"\r\n");
    EXPECT_EQ(io->locks, 1);
    EXPECT_EQ(io->unlocks, 1);
    log->Release();
    io->Release();
}

TEST(LogErrorObject, HasNoIndentationGroupsOrThread)
{
    CRecordingIO* io = new CRecordingIO();
    CErrorLog* log = new CErrorLog(io);
    // These four calls do nothing and answer 1, which lets callers use either kind of log through
    // the same interface.
    EXPECT_EQ(log->Indent(), 1);
    EXPECT_EQ(log->Outdent(), 1);
    EXPECT_EQ(log->BeginWrite(), 1);
    EXPECT_EQ(log->EndWrite(), 1);
    EXPECT_EQ(log->GetThreadId(), 0u);
    // The group calls touch the channel not at all.
    EXPECT_EQ(io->locks + io->unlocks + io->flushes, 0);
    // Two indents would give a trace record one bar; here the prefix must stay free of them.
    log->Indent();
    log->Indent();
    log->WriteRecord(kTime, L"t");
    ASSERT_FALSE(io->pieces.empty());
    EXPECT_EQ(io->pieces[0].find(L'\x2502'), std::wstring::npos);
    log->Release();
    io->Release();
}

TEST(LogReference, CountStartsAtOneAndTheLastReleaseDestroys)
{
    // The flag lives in the test and not in the channel, so it can still be read once the channel
    // is gone.
    bool destroyed = false;
    CRecordingIO* io = new CRecordingIO(&destroyed);
    EXPECT_EQ(io->AddRef(), 2);
    EXPECT_EQ(io->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(io->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(LogReference, LogObjectsKeepTheirChannelAliveUntilTheyGo)
{
    struct Case {
        const char* kind;
        // A lambda without captures converts to this pointer only if its return type matches
        // exactly, so each one below names ILog* instead of letting its own class be deduced.
        qxLogSys::ILog* (*make)(qxLogSys::ILogIO*);
    } cases[] = {
        {"CLog", [](qxLogSys::ILogIO* io) -> qxLogSys::ILog* { return new CLog(7, io); }},
        {"CErrorLog", [](qxLogSys::ILogIO* io) -> qxLogSys::ILog* { return new CErrorLog(io); }},
    };
    for (const Case& c : cases) {
        bool destroyed = false;
        CRecordingIO* io = new CRecordingIO(&destroyed);
        qxLogSys::ILog* log = c.make(io);
        // From here on the log object's reference alone keeps the channel alive, and the write
        // below would fail if the constructor had merely stored the pointer.
        io->Release();
        EXPECT_FALSE(destroyed) << c.kind;
        log->Write(L"still there");
        EXPECT_EQ(io->pieces.size(), 3u) << c.kind;
        // An answer of 0 means the log object is destroyed, and its reference to the channel must
        // go with it.
        EXPECT_EQ(log->Release(), 0) << c.kind;
        EXPECT_TRUE(destroyed) << c.kind << " released its channel";
    }
}

// Each of the 4 threads makes 20000 balanced pairs. The test's own reference keeps the count at 1
// or more meanwhile, and it can rise to 5 at most. A single lost update would leave a wrong count,
// so the last Release would not answer 0 or the channel would go too early.
TEST(LogReference, CountsStayExactUnderConcurrentAddRefAndRelease)
{
    bool destroyed = false;
    CRecordingIO* io = new CRecordingIO(&destroyed);
    const int kThreads = 4;
    HANDLE threads[kThreads];
    for (HANDLE& t : threads) {
        t = CreateThread(
            nullptr, 0,
            [](void* p) WINAPI -> DWORD {
                auto* o = static_cast<CRecordingIO*>(p);
                for (int i = 0; i < 20000; ++i) {
                    o->AddRef();
                    o->Release();
                }
                return 0;
            },
            io, 0, nullptr);
        ASSERT_NE(t, nullptr);
    }
    // All threads must have finished before the test's reference is released, because they use the
    // channel through a plain pointer.
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        win::CHandle(t).Reset();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(io->Release(), 0);
    EXPECT_TRUE(destroyed);
}

} // namespace
