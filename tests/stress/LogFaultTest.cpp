// The plug-in with its logging made unusable: a configuration file that
// cannot be read, and an error-log mutex left abandoned by a process that
// ended holding it. Each time a short stress run must pass: every answer
// right, files whole, and what can still be logged logged.
#include "MutexHolderProcess.h"
#include "NamedCase.h"
#include "StressLauncher.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <cstdio>

namespace {

CStressOptions ShortRun(const std::wstring& folder)
{
    CStressOptions options;
    options.sharedThreads = 3;
    options.separateThreads = 1;
    options.seconds = 2;
    options.keepFolder = folder;
    return options;
}

struct CConfigurationCase : CNamedCase<> {
    EConfiguration configuration;
};

class StressUnreadableConfiguration : public TempDirTest, public ::testing::WithParamInterface<CConfigurationCase> {};

TEST_P(StressUnreadableConfiguration, PluginRunsOnTheDefaultsAndKeepsAnswering)
{
    CStressOptions options = ShortRun(m_dir.File(L"run"));
    options.configuration = GetParam().configuration;
    const CStressReport report = CStressLauncher(options, BinDir() + L"\\zelstress.exe").Run();
    EXPECT_TRUE(report.Passed()) << report.Summary();
    EXPECT_EQ(report.traceLines, 0u);
    // Error records do not depend on the configuration.
    EXPECT_GT(report.errorLogRecords, 0u) << report.Summary();
}

INSTANTIATE_TEST_SUITE_P(Cases, StressUnreadableConfiguration,
    ::testing::Values(CConfigurationCase{"HeldWithoutSharing", EConfiguration::kHeld},
        CConfigurationCase{"FolderOfThatName", EConfiguration::kFolder}),
    CaseName());

class StressAbandonedErrorLogMutex : public TempDirTest, public ::testing::WithParamInterface<CAbandonCase> {};

TEST_P(StressAbandonedErrorLogMutex, NextRecordOwnsTheMutexAndTheRunGoesOn)
{
    const CAbandonCase& c = GetParam();
    const wchar_t kMutex[] = L"Global\\COutputErrorLogIO::ZelXsq";
    // Our handle keeps the mutex in being after its holder is gone, so that it
    // is abandoned rather than destroyed.
    win::CHandle mutex(CreateMutexW(nullptr, FALSE, kMutex));
    ASSERT_NE(mutex.Get(), nullptr);
    CMutexHolderProcess holder(L"Local\\zelstress-held-");
    ASSERT_TRUE(holder.Start(kMutex, c.holdMilliseconds, m_dir.Path()));
    ASSERT_TRUE(holder.Holds(30000)) << holder.Output();
    // The holder ends before the run starts, or while its first records wait.
    if (c.endsFirst) {
        ASSERT_TRUE(holder.Wait(30000));
    }

    const CStressReport report = CStressLauncher(ShortRun(m_dir.File(L"run")), BinDir() + L"\\zelstress.exe").Run();
    ASSERT_TRUE(holder.Wait(30000));
    EXPECT_EQ(holder.ExitCode(), 0u) << holder.Output();
    EXPECT_TRUE(report.Passed()) << report.Summary();
    EXPECT_GT(report.errorLogRecords, 0u) << report.Summary();
    // Whoever took the abandoned mutex released it again.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseMutex(mutex.Get());
    mutex.Reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, StressAbandonedErrorLogMutex,
    ::testing::Values(CAbandonCase{"AbandonedBeforeTheRun", 0, true},
        CAbandonCase{"AbandonedWhileTheFirstRecordsWait", 4000, false}),
    CaseName());

} // namespace
