// The debugger-output channel, observed through the session's debug buffer.
#include "DebugOutputCapture.h"
#include "Log.h"
#include "LogSys.h"
#include "LogSysInfoFromXML.h"
#include "OdsFactory.h"
#include "ProbeHost.h"
#include "TestDir.h"

namespace {

using namespace qxLogSys;

TEST(LogDebugOutput, RecordReachesTheDebuggerAsPrefixTextAndLineEnd)
{
    // The channel under test has no return path for its text, so the capture must be running
    // before the first write, and each entry of the result is one separate piece of debugger
    // output.
    CDebugOutputCapture capture;
    ASSERT_TRUE(capture.IsListening());
    CRef<IOutputLogSystemFactory> factory(new Ods::COutputLogSystemFactory());
    CRef<ILogIO> channel(factory->CreateLogIO(L"ZelXsq"));
    EXPECT_EQ(channel->Lock(), 0);
    EXPECT_EQ(channel->Unlock(), 0);
    CRef<ILog> log(factory->CreateLog(0xA3C, channel.Get()));
    // SYSTEMTIME takes the day of the week before the day, so 1 is Monday and 15 is the day, which
    // gives 2024/01/15 in the prefix.
    const SYSTEMTIME time = {2024, 1, 1, 15, 12, 34, 56, 789};
    log->Indent();
    log->Indent();
    log->WriteRecord(time, L"text \x00E9");
    EXPECT_EQ(channel->WriteLine(L"line"), 0);
    EXPECT_EQ(channel->Write(L"piece"), 0);
    std::vector<std::string> got = capture.Stop();
    // One record arrives as three pieces: prefix, text and CR LF. WriteLine gives its text and
    // then a bare "\n" as a piece of its own, and Write adds nothing. Two Indent calls still leave
    // a single \x2502 after the time.
    std::vector<std::string> expected = {
        Ansi(L"[00000A3C][2024/01/15(12:34:56.789)]\x2502"), Ansi(L"text \x00E9"), "\r\n", "line", "\n", "piece"};
    EXPECT_EQ(got, expected);
}

class LogDebugOutputConfigured : public TempDirTest {};

TEST_F(LogDebugOutputConfigured, LogSystemWithTheOdsFactoryTracesToTheDebugger)
{
    const std::wstring path = m_dir.File(L"ZelXsq.log.xml");
    const char xml[] = "<LOG><FACTORY name=\"IOutputLogSystemFactory\" class=\"qxLogSys::Ods::COutputLogSystemFactory\"/></LOG>";
    WriteAllBytes(path, std::vector<unsigned char>(xml, xml + sizeof(xml) - 1));
    CRef<ILogSysInfo> settings(new CLogSysInfoFromXML(path.c_str()));
    CLogSys logSys(L"ZelXsq", settings.Get(), L"", 0, false);
    settings.Reset();
    // Started only after the log system is built, so that the count of three below covers the
    // Trace call alone.
    CDebugOutputCapture capture;
    ASSERT_TRUE(capture.IsListening());
    logSys.Trace(L"\x2502 %s", L"pCount is NULL.");
    std::vector<std::string> got = capture.Stop();
    ASSERT_EQ(got.size(), 3u);
    char prefix[16];
    snprintf(prefix, sizeof(prefix), "[%08lX]", GetCurrentThreadId());
    // Only "[", eight hex digits and "]" are compared, ten characters in all, because the time
    // that follows differs from run to run.
    EXPECT_EQ(got[0].substr(0, 10), prefix);
    EXPECT_EQ(got[1], Ansi(L"\x2502 pCount is NULL."));
    EXPECT_EQ(got[2], "\r\n");
}

} // namespace
