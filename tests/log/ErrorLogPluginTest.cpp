// The real plug-in's machine-wide error log and its external log module,
// through the test host: these change the common error log and HKLM, so
// they run in a private prefix.
#include "PluginTest.h"
#include "ProbeHost.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <cstdio>
#include <map>
#include <memory>

namespace {

// One line of the error log: the process id and the text after the prefix.
struct ErrorLine {
    // Hexadecimal digits exactly as the log prints them, kept as text because the tests only
    // compare it and group by it.
    std::string pid;
    // Holds the whole line, prefix included, when the prefix did not parse.
    std::string text;
};

// Reads the log afresh on each call and keeps the file's order. A malformed line fails the test
// but is still returned, so line counts and positions stay true to the file.
std::vector<ErrorLine> ErrorLines()
{
    std::vector<ErrorLine> lines;
    for (const std::string& line : ReadLines(PluginErrorLogPath())) {
        // The scan stores into used only if it gets as far as %n, so the zero set here marks a
        // prefix that broke off before its end.
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
        char pid[16] = {};
        // %n does not count as a conversion, hence 7: six numbers and the id. The blank before %n
        // also matches no space at all, so the character before the text is checked separately. An
        // id with a leading zero is refused, since it is printed without padding.
        const bool ok = std::sscanf(line.c_str(), "[%4d/%2d/%2d %2d:%2d:%2d][%15[0-9A-F]] %n", &y, &mo, &d, &h, &mi,
                            &s, pid, &used) == 7 &&
            used > 0 && line[used - 1] == ' ' && pid[0] != '0';
        EXPECT_TRUE(ok) << "not a whole record line: " << line;
        lines.push_back({pid, ok ? line.substr(used) : line});
    }
    return lines;
}

const std::string kRule(79, '-');

// "NNNNN:[function] message" with the line in five digits.
bool IsRecord(const std::string& text, const std::string& function, const std::string& message)
{
    const std::string tail = ":[" + function + "] " + message;
    // The length is compared first, so position 5 is always within the text. The tail starts with
    // a colon, so finding the first non-digit at 5 proves five digits: "00042:[F] m" has 5 + 6
    // characters.
    return text.size() == 5 + tail.size() && text.compare(5, std::string::npos, tail) == 0 &&
        text.find_first_not_of("0123456789") == 5;
}

// The log is shared by the whole machine and outlives a test, so each test starts by removing it.
// Failed deletions are ignored, as the files are often not there.
class LogPluginErrorLog : public TempDirTest {
protected:
    void SetUp() override
    {
        DeleteFileW(PluginErrorLogPath().c_str());
        DeleteFileW((PluginErrorLogPath() + L".bak").c_str());
    }
};

TEST_F(LogPluginErrorLog, ProcessThatNeverFailsWritesNothingAndEachFailingProcessOneHeader)
{
    CProbeHost probe(m_dir.Path());
    const std::string exe = Ansi(probe.Folder() + L"\\zellogprobe.exe");
    ASSERT_EQ(probe.Run(L"create formatinfo release"), 0) << probe.Output();
    EXPECT_FALSE(FileExists(PluginErrorLogPath())) << "not even a header";

    // GetPropertyCount before any open: one failure, in the track layer.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(probe.Run(L"create count release"), 0) << probe.Output();
        EXPECT_TRUE(probe.Printed("count 0x8000FFFF")) << probe.Output();
        std::vector<ErrorLine> lines = ErrorLines();
        // Three header lines and one record per run: 4 lines after the first, 8 after the second.
        // A second process that found the file already there and left out its header would give 5.
        ASSERT_EQ(lines.size(), 4u * run);
        // First line of the current run's block: index 0 for run 1, index 4 for run 2.
        const ErrorLine* last = &lines[4 * (run - 1)];
        const std::string expected[] = {kRule, exe, kRule};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(last[i].text, expected[i]) << "run " << run << ", header line " << i;
        EXPECT_TRUE(IsRecord(last[3].text, "CXsqFringe::GetPropertyCount", "File has not opened yet."))
            << last[3].text;
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(last[i].pid, last[0].pid);
        // In run 1 both sides would be the same line, so the ids can only differ from run 2 on.
        if (run == 2) {
            EXPECT_NE(last[0].pid, lines[0].pid) << "each process has its own header";
        }
    }
}

TEST_F(LogPluginErrorLog, ProcessesWritingAtOnceLeaveWholeLinesAndOneHeaderEach)
{
    const int processes = 4;
    const int records = 150;
    const std::wstring start = L"zel-error-log-start-" + std::to_wstring(GetCurrentProcessId());
    // Manual reset, so one SetEvent releases all the waiting processes, and one that reaches its
    // wait late still passes.
    win::CHandle event(CreateEventW(nullptr, TRUE, FALSE, start.c_str()));
    ASSERT_NE(event.Get(), nullptr);
    std::vector<std::unique_ptr<CTestDir>> folders;
    std::vector<std::unique_ptr<CProbeHost>> probes;
    for (int i = 0; i < processes; ++i) {
        // A folder for each probe gives each its own executable path, which the header check below
        // relies on.
        folders.emplace_back(new CTestDir());
        probes.emplace_back(new CProbeHost(folders.back()->Path()));
        ASSERT_TRUE(probes.back()->Start(L"create wait " + start + L" errors " + std::to_wstring(records) + L" release"));
    }
    // All have loaded the plug-in and wait; then they fail together.
    Sleep(500);
    SetEvent(event.Get());
    for (auto& probe : probes) {
        EXPECT_EQ(probe->Finish(), 0) << probe->Output();
        EXPECT_TRUE(probe->Printed("errors " + std::to_string(records))) << probe->Output();
    }
    event.Reset();

    // Lines of different processes may interleave in the file, but appending keeps each process's
    // own order, so its header must come first in its list.
    std::map<std::string, std::vector<std::string>> byPid;
    std::vector<ErrorLine> lines = ErrorLines();
    for (const ErrorLine& line : lines)
        byPid[line.pid].push_back(line.text);
    ASSERT_EQ(byPid.size(), static_cast<size_t>(processes));
    std::vector<std::string> exes;
    for (auto& probe : probes)
        exes.push_back(Ansi(probe->Folder() + L"\\zellogprobe.exe"));
    for (auto& process : byPid) {
        const std::vector<std::string>& texts = process.second;
        // 3 header lines and 150 records make 153; a lost, split or doubled line changes the count
        // or fails a text check.
        ASSERT_EQ(texts.size(), static_cast<size_t>(3 + records)) << "process " << process.first;
        EXPECT_EQ(texts[0], kRule);
        EXPECT_NE(std::find(exes.begin(), exes.end(), texts[1]), exes.end()) << texts[1];
        EXPECT_EQ(texts[2], kRule);
        for (size_t i = 3; i < texts.size(); ++i)
            EXPECT_TRUE(IsRecord(texts[i], "CTvxPcXsq::GetFormatInfo", "pCount is NULL.")) << texts[i];
    }
    // Told apart only by their ids, the processes did write at the same time.
    size_t switches = 0;
    // Counts the places where neighbouring lines come from different processes. Four processes
    // writing strictly in turn give 3, so 4 or more means that at least one was interrupted by
    // another.
    for (size_t i = 1; i < lines.size(); ++i)
        switches += lines[i].pid != lines[i - 1].pid;
    // Overlap depends on the scheduler, so its absence skips the test instead of failing it.
    if (switches < static_cast<size_t>(processes))
        GTEST_SKIP() << "the processes happened to write one after the other";
}

// The version query's failures, handed to the external log module.
class LogPluginExternalModule : public TempDirTest {};

TEST_F(LogPluginExternalModule, VersionQueryFailuresReachTheModuleAsFormatAndArguments)
{
    CProbeHost probe(m_dir.Path());
    const std::wstring output = m_dir.File(L"vtvxlog.txt");
    CScopedEnv file(L"ZEL_VTVXLOG_FILE", output);
    struct Case {
        const wchar_t* variable;
        const wchar_t* value;
        // The format as it was passed, a bar, then the text with its arguments filled in.
        std::string message;
    } cases[] = {
        {L"ZEL_HOST_SYSINFO_CREATE_HR", L"0x80004005",
            "format=spTvxSysInfo.CoCreateInstance(__uuidof(TvxSysInfo)) is failed %x|"
            "spTvxSysInfo.CoCreateInstance(__uuidof(TvxSysInfo)) is failed 80004005"},
        {L"ZEL_HOST_SYSINFO_CALL_HR", L"0x80070005",
            "format=spTvxSysInfo->getTvxVersion(&nTvxVersion) is failed %x|"
            "spTvxSysInfo->getTvxVersion(&nTvxVersion) is failed 80070005"},
        {L"ZEL_HOST_TVX_VERSION", L"10000", "format=nTvxVersion is invalid %d|nTvxVersion is invalid 10000"},
    };
    // Not configured: nothing reaches any module.
    {
        // Even with no module configured the query's failure must still reach the caller.
        CScopedEnv failing(cases[0].variable, cases[0].value);
        ASSERT_EQ(probe.Run(L"create pcinfo release"), 0) << probe.Output();
        EXPECT_TRUE(probe.Printed("pcinfo 0x80004005 -")) << probe.Output();
        EXPECT_FALSE(FileExists(output));
    }
    const std::wstring module = BinDir() + L"\\vtvxlog.dll";
    // The size is in bytes and includes the terminating zero, as REG_SZ data requires.
    CScopedRegValue value(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vantrel Corporation\\Tarvix", L"TvxLogModulePath", REG_SZ,
        module.c_str(), static_cast<DWORD>((module.size() + 1) * sizeof(wchar_t)));
    // The output file is not cleared between runs, so the list grows with it; comparing the whole
    // file shows that each failure adds exactly one line.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Ends with each pass, so only one failure is forced at a time.
        CScopedEnv failing(c.variable, c.value);
        ASSERT_EQ(probe.Run(L"create pcinfo release"), 0) << probe.Output();
        expected.push_back(c.message);
        EXPECT_EQ(ReadLines(output), expected) << Wide2Utf8(c.variable);
    }
    // A working host version sends nothing.
    ASSERT_EQ(probe.Run(L"create pcinfo release"), 0) << probe.Output();
    EXPECT_TRUE(probe.Printed("pcinfo 0x00000000 3.7")) << probe.Output();
    EXPECT_EQ(ReadLines(output), expected);
}

// On 64-bit Windows each plug-in reads the value in the registry view of its
// own architecture: a value only in the other view names nothing for it.
TEST_F(LogPluginExternalModule, ValueInTheOtherRegistryViewIsNotRead)
{
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    // A 32-bit process has a second view only under WOW64; if the query itself fails, the test is
    // skipped too.
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        GTEST_SKIP() << "32-bit Windows has one registry view";
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    CProbeHost probe(m_dir.Path());
    const std::wstring output = m_dir.File(L"vtvxlog.txt");
    CScopedEnv file(L"ZEL_VTVXLOG_FILE", output);
    CScopedEnv failing(L"ZEL_HOST_SYSINFO_CREATE_HR", L"0x80004005");
    const std::wstring module = BinDir() + L"\\vtvxlog.dll";
    win::CRegKey key;
    // The view flag given here stays with the handle, so the later set and delete through it act
    // on the other view.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vantrel Corporation\\Tarvix", 0, nullptr, 0,
                  KEY_SET_VALUE | otherView, nullptr, key.Put(), nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), L"TvxLogModulePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                  static_cast<DWORD>((module.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    ASSERT_EQ(probe.Run(L"create pcinfo release"), 0) << probe.Output();
    EXPECT_TRUE(probe.Printed("pcinfo 0x80004005 -")) << probe.Output();
    EXPECT_FALSE(FileExists(output)) << "the plug-in read the other view's value";
    // The same value in its own view reaches the module.
    CScopedRegValue own(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vantrel Corporation\\Tarvix", L"TvxLogModulePath", REG_SZ,
        module.c_str(), static_cast<DWORD>((module.size() + 1) * sizeof(wchar_t)));
    ASSERT_EQ(probe.Run(L"create pcinfo release"), 0) << probe.Output();
    EXPECT_TRUE(FileExists(output)) << probe.Output();
    // Done through the handle because the scoped value above covers only the process's own view.
    RegDeleteValueW(key.Get(), L"TvxLogModulePath");
}

} // namespace
