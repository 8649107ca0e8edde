// Writing through the log leaves the thread's last Win32 error as it found
// it, on every way in: a record (error log file and trace output), a trace
// scope (filter, thread log, entry and exit lines) and a message for the
// external module. The log's own calls set errors of their own (the error
// log's named mutex exists from the second record on, a log file is opened
// where one already is), and a failure message made after them must still
// show the error of the call that failed.
#include "ErrorRecord.h"
#include "ExternalLogModule.h"
#include "FileFactory.h"
#include "LogSys.h"
#include "LogSysInfo.h"
#include "MachineKeyOverride.h"
#include "NamedCase.h"
#include "OdsFactory.h"
#include "PluginTest.h"
#include "ProbeHost.h"
#include "TestDir.h"
#include "TraceScope.h"
#include <functional>
#include <memory>

namespace {

using namespace qxLogSys;

// No call of the log sets this one.
const DWORD kMark = ERROR_SHARING_VIOLATION;
const wchar_t kSubject[] = L"CLastErrorTest";

enum class Output { File, Ods };

// A log system writing its error log into `folder` and tracing `subject`
// (none when null) to the given output.
std::unique_ptr<CLogSys> MakeLogSys(const std::wstring& folder, Output output, const wchar_t* subject)
{
    CRef<CLogSysInfo> settings(new CLogSysInfo());
    if (output == Output::File)
        settings->SetFactory(new File::COutputLogSystemFactory(false, folder.c_str()));
    else
        settings->SetFactory(new Ods::COutputLogSystemFactory());
    if (subject)
        settings->GetState()->AddFilter(subject, 10, 10);
    const std::wstring errorLog = folder + L"\\ZelXsq.log";
    return std::unique_ptr<CLogSys>(new CLogSys(L"ZelLastError", settings.Get(), errorLog.c_str(), 0x10000, false));
}

struct LastErrorCase : CNamedCase<> {
    Output output;
    const wchar_t* traced; // the filter's one subject, or none
    std::function<void(CLogSys*)> write;
};

void Record(CLogSys* logSys)
{
    ZelWarn(logSys, 42, L".\\LastErrorTest", L"CLastErrorTest::Record", kCategoryWarning, L"failed. [0x%08X]",
        ZelWin32Result());
}

void Raise(CLogSys* logSys)
{
    try {
        ZelRaise(logSys, 43, L".\\LastErrorTest", L"CLastErrorTest::Raise", kCategoryAssert, E_FAIL,
            L"failed. [0x%08X]", ZelWin32Result());
    } catch (const win::CRaisedResult&) {
    }
}

void Scope(CLogSys* logSys)
{
    const HRESULT hr = E_FAIL;
    CTraceScope scope(kSubject, CTraceScope::kLevel, L"CLastErrorTest::Scope", &hr, logSys);
    EXPECT_EQ(GetLastError(), kMark) << "after the entry line";
}

const LastErrorCase kCases[] = {
    {"RecordToTheErrorLogAndAFile", Output::File, nullptr, Record},
    {"RecordToTheDebuggerOutput", Output::Ods, nullptr, Record},
    {"RaisedRecord", Output::File, nullptr, Raise},
    {"TraceScopeWritingToAFile", Output::File, kSubject, Scope},
    {"TraceScopeWritingToTheDebuggerOutput", Output::Ods, kSubject, Scope},
    {"TraceScopeFilteredOut", Output::File, L"CSomeOtherClass", Scope},
    {"RecordInsideATraceScope", Output::File, kSubject, [](CLogSys* logSys) {
         Scope(logSys);
         const HRESULT hr = S_OK;
         CTraceScope scope(kSubject, CTraceScope::kLevel, L"CLastErrorTest::Outer", &hr, logSys);
         Record(logSys);
     }},
};

class LogLastError : public TempDirTest, public ::testing::WithParamInterface<LastErrorCase> {};

TEST_P(LogLastError, WritingLeavesTheThreadsLastErrorAsItWas)
{
    const LastErrorCase& c = GetParam();
    std::unique_ptr<CLogSys> logSys = MakeLogSys(m_dir.Path(), c.output, c.traced);
    // The first write creates files and the mutex; the later ones find them.
    for (int round = 0; round < 3; ++round) {
        SetLastError(kMark);
        c.write(logSys.get());
        EXPECT_EQ(GetLastError(), kMark) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogLastError, ::testing::ValuesIn(kCases), CaseName());

// One failed call, then records of every level above it that show its error.
TEST_F(LogLastError, LaterRecordsStillShowTheFailedCallsError)
{
    std::unique_ptr<CLogSys> logSys = MakeLogSys(m_dir.Path(), Output::File, kSubject);
    SetLastError(kMark);
    Record(logSys.get());
    Scope(logSys.get());
    Record(logSys.get());
    const std::vector<std::string> lines = ReadLines(m_dir.File(L"ZelXsq.log"));
    const std::string expected = "00042:[CLastErrorTest::Record] failed. [0x80070020]";
    ASSERT_EQ(lines.size(), 5u) << "the header and two records";
    for (size_t i = 3; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), expected.size())), expected) << i;
}

// The module stays loaded for the process; CTest runs each test in its own.
class LogLastErrorModule : public TempDirTest {
protected:
    CMachineKeyOverride m_machine;
};

TEST_F(LogLastErrorModule, MessageForTheExternalModuleLeavesTheThreadsLastErrorAsItWas)
{
    ASSERT_TRUE(m_machine.IsActive());
    // The stand-in appends to this file: opening it again sets an error.
    const CScopedEnv output(L"ZEL_VTVXLOG_FILE", m_dir.File(L"vtvxlog.txt"));
    SetLastError(kMark);
    LogToModule("dropped %d", 1);
    EXPECT_EQ(GetLastError(), kMark) << "without a module";
    const std::wstring path = BinDir() + L"\\vtvxlog.dll";
    const CScopedRegValue value(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vantrel Corporation\\Tarvix", L"TvxLogModulePath",
        REG_SZ, path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    for (int round = 0; round < 3; ++round) {
        SetLastError(kMark);
        LogToModule("taken %d", round);
        EXPECT_EQ(GetLastError(), kMark) << "round " << round;
    }
    EXPECT_EQ(ReadLines(m_dir.File(L"vtvxlog.txt")).size(), 3u);
}

} // namespace
