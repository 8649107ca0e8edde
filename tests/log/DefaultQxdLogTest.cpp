// What holds before the module's start-up has run and without it: the
// static default IQxdLog, and where the configuration is looked for.
#include "LogStartup.h"
#include "QxLogUtil.h"
#include "TestDir.h"

namespace {

TEST(LogStartUp, BeforeStartUpTheDefaultIQxdLogAnswersFixedSwitchesAndNoLogSystem)
{
    IQxdLog* current = GetCurrentQxdLog();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetLogSystem(), nullptr);
    EXPECT_TRUE(current->IsBreakForAssert());
    EXPECT_FALSE(current->IsBreakForWarning());
    EXPECT_TRUE(current->IsBreakForThrow());
    EXPECT_TRUE(current->IsBreakForError());
    EXPECT_FALSE(current->IsBreakForJudge());
    EXPECT_EQ(ZelMainLogSystem(), nullptr);
    EXPECT_FALSE(g_bTraceSwitch);
    EXPECT_FALSE(g_bFallbackTraceSwitch);
}

TEST(LogStartUp, ConfigurationIsLookedForBesideTheExecutable)
{
    EXPECT_EQ(qxLogSys::CQxLogUtil::ConfigurationPath(L"ZelXsq"), BinDir() + L"\\ZelXsq.log.xml");
}

} // namespace
