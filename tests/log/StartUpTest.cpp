// Start-up of the module's log systems, in this process (whose folder has no
// configuration) and through the real plug-in loaded by the test host. These
// remove and inspect the machine-wide error-log folder, so they run in a
// private prefix.
#include "LogStartup.h"
#include "NullFactory.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "QxLogUtil.h"
#include "TestDir.h"
#include <shlobj.h>

namespace {

// TRUE has the shell create the common application data folder when it is absent. The two folders
// below it are merely named here, so whether they exist still tells what start-up did.
std::wstring CommonLogFolder()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE);
    return std::wstring(folder) + L"\\Vantrel Corporation\\Tarvix";
}

bool IsFolder(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test by itself, so a
    // missing path has to be ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(LogStartUp, WithoutConfigurationBothSwitchesStayOffAndTheErrorLogIsInTheCommonFolder)
{
    RemoveTree(CommonLogFolder());
    ASSERT_FALSE(IsFolder(CommonLogFolder()));
    ZelLogStartUp();
    // Start-ups are not counted: after two of them the single ZelLogShutDown below already brings
    // both log systems back to null.
    ZelLogStartUp(); // once per load
    qxLogSys::CLogSys* main = ZelMainLogSystem();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetName(), L"ZelXsq");
    EXPECT_EQ(std::wstring(main->GetErrorLogPath()), CommonLogFolder() + L"\\ZelXsq.log");
    EXPECT_TRUE(IsFolder(CommonLogFolder()));
    EXPECT_EQ(main->GetErrorLogSizeLimit(), 0x200000u);
    EXPECT_FALSE(main->GetErrorLogTrim());
    EXPECT_NE(dynamic_cast<qxLogSys::Null::COutputLogSystemFactory*>(main->GetFactory()), nullptr);
    // The answer is an HRESULT and E_FAIL is nonzero, so it has to be compared, not tested as a
    // truth value.
    EXPECT_EQ(main->GetFilter()->IsEnabled(), E_FAIL);
    EXPECT_FALSE(g_bTraceSwitch);
    EXPECT_FALSE(g_bFallbackTraceSwitch);
    auto* util = dynamic_cast<qxLogSys::CQxLogUtil*>(main);
    ASSERT_NE(util, nullptr);
    EXPECT_STREQ(util->GetRegistryKey(),
        L"SOFTWARE\\Vantrel Corporation\\Tarvix\\PC\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}");
    // The main log system's IQxdLog is current.
    EXPECT_EQ(GetCurrentQxdLog(), util->GetQxdLog());
    EXPECT_EQ(GetCurrentQxdLog()->GetLogSystem(), main);

    qxLogSys::CLogSys* fallback = qxLogSys::GetFallbackLogSystem();
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName(), L"QxdUtil");
    EXPECT_STREQ(fallback->GetErrorLogPath(), L"");
    // 64 KB with trimming, against the main system's 2 MB without.
    EXPECT_EQ(fallback->GetErrorLogSizeLimit(), 0x10000u);
    EXPECT_TRUE(fallback->GetErrorLogTrim());
    EXPECT_EQ(fallback->GetFilter()->IsEnabled(), E_FAIL);

    // The checks after this ask the accessors again instead of using main, util or fallback, whose
    // objects may be gone. GetCurrentQxdLog still answers an object, now one without a log system.
    ZelLogShutDown();
    EXPECT_EQ(ZelMainLogSystem(), nullptr);
    EXPECT_EQ(qxLogSys::GetFallbackLogSystem(), nullptr);
    EXPECT_EQ(GetCurrentQxdLog()->GetLogSystem(), nullptr);
    EXPECT_FALSE(GetCurrentQxdLog()->IsBreakForWarning()) << "the static default is current again";
}

// Through the real plug-in.
class LogPluginStartUp : public TempDirTest {
protected:
    // m_dir belongs to the base class, which is constructed first, so its path is ready for the
    // probe.
    LogPluginStartUp() : m_probe(m_dir.Path()) {}
    CProbeHost m_probe;
};

TEST_F(LogPluginStartUp, LoadCreatesTheCommonErrorLogFolder)
{
    RemoveTree(CommonLogFolder());
    ASSERT_FALSE(IsFolder(CommonLogFolder()));
    ASSERT_EQ(m_probe.Run(L"create release"), 0) << m_probe.Output();
    EXPECT_TRUE(IsFolder(CommonLogFolder()));
    EXPECT_TRUE(FindFiles(CommonLogFolder(), L"*").empty()) << "a process without failures writes no error log";
}

} // namespace
