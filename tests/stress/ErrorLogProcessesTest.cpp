// Several processes writing error records into one error log at once, each
// through a log system of its own: every line whole, one header per process
// before its records, and at a small limit at most one backup, the newest
// records of every writer kept without a gap. And a writer after a process
// that ended holding the log's mutex: it owns the abandoned mutex, writes, and
// leaves it free for the next one. And a process that hangs holding it: the
// other writer's lines wait a bounded time, are dropped and counted, and a
// note follows its next line once the mutex is free again.
#include "ChildProcess.h"
#include "ErrorLogCheck.h"
#include "ErrorLogWriter.h"
#include "LogSys.h"
#include "MutexHolderProcess.h"
#include "NamedCase.h"
#include "OutputErrorLogIO.h"
#include "StressText.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

std::wstring Writer()
{
    return BinDir() + L"\\zelstress.exe";
}

// The writers of a case: this build's, and in the 64-bit build with the x86
// tree beside it every other one the 32-bit build's, so that both
// architectures write one log at once, under the one mutex named from it.
std::wstring WriterNumber(unsigned n, bool bothArchitectures)
{
#ifdef ZEL_X86_BIN_DIR
    if (bothArchitectures && n % 2 == 1) {
        std::wstring path = std::wstring(ZEL_X86_BIN_DIR) + L"\\zelstress.exe";
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }
#else
    (void)n;
    (void)bothArchitectures;
#endif
    return Writer();
}

// A log name of this test process alone: the mutex is named from it.
std::wstring LogName(const char* what)
{
    return L"stress-" + std::to_wstring(GetCurrentProcessId()) + L"-" + WideFromUtf8(what) + L".log";
}

// Thread and sequence number of a writer's record text, or false.
bool ParseRecord(const std::string& text, unsigned long processId, unsigned& thread, unsigned long& sequence)
{
    unsigned long pid = 0;
    if (sscanf(text.c_str(), "00042:[CErrorLogWriter::Run] writer %lX thread %u record %lu", &pid, &thread,
            &sequence) != 3)
        return false;
    return pid == processId && text == CErrorLogWriter::RecordText(processId, thread, sequence);
}

struct CProcessesCase : CNamedCase<> {
    DWORD limit;
    unsigned processes;
    unsigned threads;
    unsigned long count;
    bool rotates;
    bool bothArchitectures;
};

class StressErrorLogProcesses : public TempDirTest, public ::testing::WithParamInterface<CProcessesCase> {};

TEST_P(StressErrorLogProcesses, EveryLineWholeOneHeaderEachAtMostOneBackup)
{
    const CProcessesCase& c = GetParam();
    const std::wstring path = m_dir.File(LogName(c.name));
    const std::wstring startName = L"Local\\zelstress-start-" + std::to_wstring(GetCurrentProcessId());
    win::CHandle start(CreateEventW(nullptr, TRUE, FALSE, startName.c_str()));
    std::vector<std::unique_ptr<CChildProcess>> writers;
    for (unsigned p = 0; p < c.processes; ++p) {
        writers.emplace_back(new CChildProcess());
        ASSERT_TRUE(writers.back()->Start(WriterNumber(p, c.bothArchitectures),
            L"errlog-write --path \"" + path + L"\" --limit " + std::to_wstring(c.limit) + L" --count " +
                std::to_wstring(c.count) + L" --threads " + std::to_wstring(c.threads) + L" --start-event " + startName,
            m_dir.Path(), m_dir.File(L"writer-" + std::to_wstring(p) + L".txt")));
    }
    // All at once.
    SetEvent(start.Get());
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->Wait(120000)) << "a writer did not end: the error log hangs";
        EXPECT_EQ(writer->ExitCode(), 0u);
    }
    start.Reset();

    CErrorLogCheck log(path, c.limit);
    log.Check();
    EXPECT_EQ(log.Problems(), 0u) << (log.Kept().empty() ? "" : log.Kept()[0]);
    EXPECT_EQ(log.HasBackup(), c.rotates);
    std::map<DWORD, std::wstring> ours;
    for (unsigned p = 0; p < writers.size(); ++p)
        ours[writers[p]->ProcessId()] = WriterNumber(p, c.bothArchitectures);
    size_t seen = 0;
    for (const auto& found : log.Processes()) {
        const DWORD pid = found.first;
        const CErrorLogCheck::CProcess& process = found.second;
        ASSERT_TRUE(ours.count(pid)) << "lines of a process that is not a writer";
        ++seen;
        // A rotation may take a header away, never add one.
        if (c.rotates) {
            EXPECT_LE(process.headers, 1u) << "process " << pid;
        } else {
            EXPECT_EQ(process.headers, 1u) << "process " << pid;
        }
        for (const std::string& executable : process.executables)
            EXPECT_EQ(executable, Ansi(ours[pid]));
        // Each thread's records in order and without a gap, up to its last.
        std::vector<long> last(c.threads, -1);
        std::vector<long> first(c.threads, -1);
        for (const std::string& record : process.records) {
            unsigned thread = 0;
            unsigned long sequence = 0;
            ASSERT_TRUE(ParseRecord(record, pid, thread, sequence) && thread < c.threads) << record;
            if (first[thread] < 0) {
                first[thread] = static_cast<long>(sequence);
            } else {
                EXPECT_EQ(static_cast<long>(sequence), last[thread] + 1) << "a record lost or out of order: " << record;
            }
            last[thread] = static_cast<long>(sequence);
        }
        for (unsigned t = 0; t < c.threads; ++t) {
            if (!c.rotates) {
                EXPECT_EQ(first[t], 0) << "process " << pid << " thread " << t;
            }
            if (first[t] >= 0 || !c.rotates) {
                EXPECT_EQ(last[t], static_cast<long>(c.count) - 1) << "the newest record is missing";
            }
        }
    }
    if (!c.rotates) {
        EXPECT_EQ(seen, writers.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StressErrorLogProcesses,
    ::testing::Values(CProcessesCase{"WithinTheLimit", 0x200000, 4, 2, 150, false, false},
        CProcessesCase{"SmallLimitRotates", 0x1000, 4, 2, 150, true, false}
#ifdef ZEL_X86_BIN_DIR
        ,
        CProcessesCase{"BothArchitecturesAtOnce", 0x200000, 4, 2, 150, false, true},
        CProcessesCase{"BothArchitecturesRotate", 0x1000, 4, 2, 150, true, true}
#endif
        ),
    CaseName());

class StressErrorLogAbandoned : public TempDirTest, public ::testing::WithParamInterface<CAbandonCase> {};

TEST_P(StressErrorLogAbandoned, NextWriterOwnsTheAbandonedMutexAndLeavesItFree)
{
    const CAbandonCase& c = GetParam();
    const std::wstring name = LogName(c.name);
    const std::wstring path = m_dir.File(name);
    const std::wstring mutexName = L"Global\\COutputErrorLogIO::" + name.substr(0, name.size() - 4);
    // Kept open, the mutex outlives its holder and is abandoned.
    win::CHandle mutex(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    ASSERT_NE(mutex.Get(), nullptr);
    CMutexHolderProcess holder(L"Local\\zelstress-held-");
    ASSERT_TRUE(holder.Start(mutexName, c.holdMilliseconds, m_dir.Path()));
    ASSERT_TRUE(holder.Holds(30000));
    if (c.endsFirst) {
        ASSERT_TRUE(holder.Wait(30000));
    }

    const std::wstring write = L"errlog-write --path \"" + path + L"\" --limit 65536 --count 5";
    CChildProcess first, second;
    ASSERT_TRUE(first.Start(Writer(), write, m_dir.Path(), m_dir.File(L"first.txt")));
    ASSERT_TRUE(first.Wait(60000)) << "the writer after the abandoned mutex hangs";
    ASSERT_TRUE(holder.Wait(30000));
    EXPECT_EQ(holder.ExitCode(), 0u) << holder.Output();
    ASSERT_TRUE(second.Start(Writer(), write, m_dir.Path(), m_dir.File(L"second.txt")));
    ASSERT_TRUE(second.Wait(60000)) << "the first writer left the mutex owned";

    CErrorLogCheck log(path, 65536);
    log.Check();
    EXPECT_EQ(log.Problems(), 0u) << (log.Kept().empty() ? "" : log.Kept()[0]);
    for (const CChildProcess* writer : {&first, &second}) {
        const auto found = log.Processes().find(writer->ProcessId());
        ASSERT_NE(found, log.Processes().end()) << "nothing of a writer in the log";
        EXPECT_EQ(found->second.headers, 1u);
        EXPECT_EQ(found->second.records.size(), 5u);
    }
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseMutex(mutex.Get());
    mutex.Reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, StressErrorLogAbandoned,
    ::testing::Values(CAbandonCase{"AbandonedBeforeTheWrite", 0, true},
        CAbandonCase{"AbandonedWhileTheWriteWaits", 1500, false}),
    CaseName());

// One error-log line written on a thread of its own, so that a write that
// never returns fails the test instead of stopping it.
bool WrittenWithin(qxLogSys::CLogSys& log, const wchar_t* text, DWORD milliseconds)
{
    struct Job {
        qxLogSys::CLogSys* log;
        const wchar_t* text;
    } job{&log, text};
    win::CHandle t(CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* job = static_cast<Job*>(p);
            job->log->WriteErrorLog(job->text);
            return 0;
        },
        &job, 0, nullptr));
    const bool returned = WaitForSingleObject(t.Get(), milliseconds) == WAIT_OBJECT_0;
    // A thread that did not come back keeps its handle open, as it keeps running.
    if (!returned)
        t.Detach();
    return returned;
}

class StressErrorLogHungHolder : public TempDirTest {};

TEST_F(StressErrorLogHungHolder, LinesWaitABoundedTimeAreDroppedAndNotedLater)
{
    const std::wstring name = LogName("HungHolder");
    const std::wstring path = m_dir.File(name);
    const std::wstring mutexName = L"Global\\COutputErrorLogIO::" + name.substr(0, name.size() - 4);
    qxLogSys::CLogSys log(L"stress", nullptr, path.c_str(), 65536, false);
    log.WriteErrorLog(L"00001:[Hung] before the holder");

    CMutexHolderProcess holder(L"Local\\zelstress-hung-");
    // Far longer than the bounded wait: it stands for a process that hangs.
    ASSERT_TRUE(holder.Start(mutexName, 120000, m_dir.Path()));
    ASSERT_TRUE(holder.Holds(30000));
    const DWORD bound = 10 * qxLogSys::COutputErrorLogIO::kLockWaitMilliseconds;
    const bool returned = WrittenWithin(log, L"00002:[Hung] while the holder hangs", bound);
    // Ended holding it: the mutex is abandoned and the next line takes it over.
    holder.Wait(0);
    ASSERT_TRUE(returned) << "a line waits without a bound for a process that holds the error log";
    ASSERT_TRUE(WrittenWithin(log, L"00003:[Hung] after the holder", bound));

    CErrorLogCheck check(path, 65536);
    check.Check();
    EXPECT_EQ(check.Problems(), 0u) << (check.Kept().empty() ? "" : check.Kept()[0]);
    const auto found = check.Processes().find(GetCurrentProcessId());
    ASSERT_NE(found, check.Processes().end());
    const std::vector<std::string>& records = found->second.records;
    ASSERT_EQ(records.size(), 3u) << "the line of the hang is dropped, the note follows the next one";
    EXPECT_EQ(records[0], "00001:[Hung] before the holder");
    EXPECT_EQ(records[1], "00003:[Hung] after the holder");
    char note[256];
    snprintf(note, sizeof note,
        ":[qxLogSys::CLogSys::WriteErrorLog] 1 earlier lines were not written: the error log stayed locked for more "
        "than %lu ms.",
        static_cast<unsigned long>(qxLogSys::COutputErrorLogIO::kLockWaitMilliseconds));
    EXPECT_NE(records[2].find(note), std::string::npos) << records[2];
}

} // namespace
