// The error-log channel holds the machine-wide mutex and the file only while
// a record is written; its mutex names come from the file name.
#include "ErrorLogFiles.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "MutexProbe.h"
#include "OutputErrorLogIO.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "ProcessPath.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <cstdio>
#include <memory>

namespace {

using qxLogSys::CLogSys;
using qxLogSys::COutputErrorLogIO;

// Whether another thread could take the named mutex right now.
bool MutexFree(const std::wstring& name)
{
    return ProbeMutexFromOtherThread(name) == WAIT_OBJECT_0;
}

// Whether another program could open the file for writing right now.
bool WritableByOthers(const std::wstring& path)
{
    win::CHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
        nullptr));
    if (h.Get() == INVALID_HANDLE_VALUE)
        return false;
    h.Reset();
    return true;
}

class LogErrorLogChannel : public TempDirTest {};

TEST_F(LogErrorLogChannel, HoldsTheMutexAndTheFileOnlyBetweenTheOutermostLockAndUnlock)
{
    const std::wstring path = m_dir.File(L"ZelChannelTest.log");
    const std::wstring mutex = L"Global\\COutputErrorLogIO::ZelChannelTest";
    EXPECT_EQ(COutputErrorLogIO::MutexName(path.c_str()), mutex);
    qxLogSys::CRef<COutputErrorLogIO> channel(new COutputErrorLogIO(path.c_str(), kMainLimit, false));
    ASSERT_TRUE(channel->GetFileMutex() && channel->GetFileMutex()->HasHandle());
    EXPECT_FALSE(FileExists(path)) << "the constructor opens nothing";
    EXPECT_TRUE(MutexFree(mutex));

    EXPECT_EQ(channel->Lock(), 1);
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_FALSE(MutexFree(mutex));
    EXPECT_FALSE(WritableByOthers(path));
    EXPECT_EQ(channel->Lock(), 2);
    EXPECT_EQ(channel->Write(L"abc"), 3);
    EXPECT_EQ(channel->WriteLine(L"de"), 4);
    EXPECT_EQ(channel->Unlock(), 1);
    EXPECT_TRUE(channel->IsOpen()) << "still nested";
    EXPECT_EQ(channel->Unlock(), 0);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_TRUE(MutexFree(mutex));
    EXPECT_TRUE(WritableByOthers(path));
    // A lone Write opens and closes around itself; Flush has nothing to do.
    EXPECT_EQ(channel->Write(L"f"), 1);
    channel->Flush();
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(ReadAllText(path), "abcde\r\nf");
    // A stray Unlock leaves the count at zero and the next record exclusive.
    EXPECT_EQ(channel->Unlock(), 0);
    channel->Lock();
    EXPECT_FALSE(MutexFree(mutex));
    channel->Unlock();
}

TEST_F(LogErrorLogChannel, FileThatCannotBeOpenedLosesTheRecordSilently)
{
    const std::wstring path = m_dir.File(L"missing folder\\ZelXsq.log");
    qxLogSys::CRef<COutputErrorLogIO> channel(new COutputErrorLogIO(path.c_str(), kMainLimit, false));
    channel->Lock();
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(channel->Write(L"lost"), 0);
    EXPECT_EQ(channel->WriteLine(L"lost"), 0);
    channel->Unlock();
    EXPECT_FALSE(FileExists(m_dir.File(L"missing folder")));
    // Through a log system: the operation goes on, the line is lost.
    MakeLogSys(path)->WriteErrorLog(L"lost");
    EXPECT_FALSE(FileExists(path));
}

TEST(LogErrorLogNames, MutexNamesComeFromTheFileNameAndTheHeaderMutexFromProcessAndPath)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* mutex;
    } cases[] = {
        {L"C:\\ProgramData\\Vantrel Corporation\\Tarvix\\ZelXsq.log", L"Global\\COutputErrorLogIO::ZelXsq"},
        {L"D:\\other\\folder\\ZelXsq.log", L"Global\\COutputErrorLogIO::ZelXsq"},
        {L"C:\\dotted.folder\\name", L"Global\\COutputErrorLogIO::name"},
        {L"C:\\a\\archive.tar.gz", L"Global\\COutputErrorLogIO::archive.tar"},
        {L"C:relative.log", L"Global\\COutputErrorLogIO::relative"},
        {L"", L"Global\\COutputErrorLogIO::"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COutputErrorLogIO::MutexName(c.path), c.mutex) << Wide2Utf8(c.path);
    EXPECT_EQ(CLogSys::HeaderMutexName(0x1A2C, L"C:\\ProgramData\\Vantrel Corporation\\Tarvix\\ZelXsq.log"),
        L"QXLOGSYS_ERRORLOG:00001A2C:C__ProgramData_Vantrel Corporation_Tarvix_ZelXsq_log");
}

} // namespace
