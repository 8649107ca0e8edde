// Log folders that cannot be written, on a read-only file system the script
// readonly-folder.sh mounts (ZEL_READONLY_DIR): the log files' folder and the
// error log's folder. Nothing can be logged there; the plug-in must answer
// every call of a short stress run as always and lose nothing else.
#include "ChildProcess.h"
#include "PluginTest.h"
#include "StressLauncher.h"
#include "StressText.h"
#include "TestDir.h"
#include "WinHandles.h"

namespace {

class StressReadOnlyFolder : public TempDirTest {
protected:
    void SetUp() override
    {
        wchar_t folder[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"ZEL_READONLY_DIR", folder, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            GTEST_SKIP() << "ZEL_READONLY_DIR is not set: run through readonly-folder.sh";
        m_readOnly = folder;
        // The folder must refuse a new file, or the tests show nothing.
        const std::wstring probe = m_readOnly + L"\\probe.txt";
        win::CHandle h(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        if (h.Get() != INVALID_HANDLE_VALUE) {
            h.Reset();
            DeleteFileW(probe.c_str());
            FAIL() << "ZEL_READONLY_DIR can be written";
        }
        ASSERT_TRUE(PathExists(m_readOnly + L"\\logs"));
        ASSERT_TRUE(PathExists(m_readOnly + L"\\Vantrel Corporation\\Tarvix"));
    }

    CStressOptions ShortRun()
    {
        CStressOptions options;
        options.sharedThreads = 3;
        options.separateThreads = 1;
        options.seconds = 2;
        options.keepFolder = m_dir.File(L"run");
        return options;
    }

    std::wstring m_readOnly;
};

TEST_F(StressReadOnlyFolder, LogFilesThereAreLostAndThePluginKeepsAnswering)
{
    CStressOptions options = ShortRun();
    options.traceLocation = m_readOnly + L"\\logs";
    CStressLauncher launcher(options, BinDir() + L"\\zelstress.exe");
    launcher.ExpectTraceFile(false);
    const CStressReport report = launcher.Run();
    EXPECT_TRUE(report.Passed()) << report.Summary();
    EXPECT_GT(report.errorLogRecords, 0u) << "the error log is not where the log files are";
}

TEST_F(StressReadOnlyFolder, ErrorLogThereIsLostAndThePluginKeepsAnswering)
{
    // The machine's common application-data folder, for this prefix only.
    const std::wstring common = m_readOnly;
    CScopedRegValue folder(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
        L"Common AppData", REG_SZ, common.c_str(), static_cast<DWORD>((common.size() + 1) * sizeof(wchar_t)));
    ASSERT_EQ(PluginErrorLogPath(), m_readOnly + L"\\Vantrel Corporation\\Tarvix\\ZelXsq.log");
    CStressLauncher launcher(ShortRun(), BinDir() + L"\\zelstress.exe");
    launcher.ExpectErrorLogLines(false);
    const CStressReport report = launcher.Run();
    EXPECT_TRUE(report.Passed()) << report.Summary();
    // The records were made and reached the trace all the same.
    EXPECT_GT(report.traceRecords, 0u);
    EXPECT_FALSE(PathExists(PluginErrorLogPath()));
}

TEST_F(StressReadOnlyFolder, ErrorLogWriterThereLosesItsRecordsAndEnds)
{
    const std::wstring path = m_readOnly + L"\\Vantrel Corporation\\Tarvix\\writer.log";
    CChildProcess writer;
    ASSERT_TRUE(writer.Start(BinDir() + L"\\zelstress.exe",
        L"errlog-write --path \"" + path + L"\" --limit 4096 --count 20 --threads 2", m_dir.Path(),
        m_dir.File(L"writer.txt")));
    ASSERT_TRUE(writer.Wait(60000)) << "a writer to a read-only folder hangs";
    EXPECT_EQ(writer.ExitCode(), 0u) << ReadAllText(m_dir.File(L"writer.txt"));
    EXPECT_FALSE(PathExists(path));
}

} // namespace
