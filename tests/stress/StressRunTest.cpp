// The short stress run of the test suite: threads on one plug-in object and
// threads with objects of their own, tracing all three classes to a file and
// writing error records, every answer, file, trace line and error-log line
// checked (the long run is tools/stress).
#include "StressLauncher.h"
#include "TestDir.h"
#include <cstdio>

namespace {

class StressRun : public TempDirTest {};

TEST_F(StressRun, ShortRunKeepsAnswersFilesTraceAndErrorLogConsistent)
{
    CStressOptions options;
    options.sharedThreads = 6;
    options.separateThreads = 3;
    options.seconds = 3;
    options.keepFolder = m_dir.File(L"run");
    const CStressReport report = CStressLauncher(options, BinDir() + L"\\zelstress.exe").Run();
    printf("%s", report.Summary().c_str());
    EXPECT_TRUE(report.Passed()) << report.Summary();
    EXPECT_GT(report.worker.Operations(), 0u);
    EXPECT_GT(report.traceRecords, 0u) << "the run made no error records";
    EXPECT_GT(report.errorLogRecords, 0u);
}

} // namespace
